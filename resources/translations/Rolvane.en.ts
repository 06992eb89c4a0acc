<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>RVApplication</name>
    <message>
        <source>warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Can only run one program</source>
        <translation>Rolvane is already running. Only one copy can run at a time.</translation>
    </message>
</context>
<context>
    <name>RVConfigDialog</name>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>font&amp;&amp;color</source>
        <translation>Font &amp;&amp; Color</translation>
    </message>
    <message>
        <source>Background color：</source>
        <translation>Background color:</translation>
    </message>
    <message>
        <source>Alignment:</source>
        <translation>Alignment:</translation>
    </message>
    <message>
        <source>Align Left</source>
        <translation>Align left</translation>
    </message>
    <message>
        <source>Align Right</source>
        <translation>Align right</translation>
    </message>
    <message>
        <source>Align Center</source>
        <translation>Center</translation>
    </message>
    <message>
        <source>Size：</source>
        <translation>Size:</translation>
    </message>
    <message>
        <source>Line height：</source>
        <translation>Line height:</translation>
    </message>
    <message>
        <source>diskplay</source>
        <translation>Display</translation>
    </message>
    <message>
        <source>roler</source>
        <translation>Roles</translation>
    </message>
    <message>
        <source>color</source>
        <translation>Color</translation>
    </message>
    <message>
        <source>text flag</source>
        <translation>Marker</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Font size input is wrong, please input again!</source>
        <translation>The font size is not valid. Enter a whole number from 1 to 160.</translation>
    </message>
    <message>
        <source>Roloer%1</source>
        <translation>Role %1</translation>
    </message>
</context>
<context>
    <name>RVMainWindow</name>
    <message>
        <source>Rolvane1.2</source>
        <translation>Rolvane 1.2</translation>
    </message>
    <message>
        <source>page</source>
        <translation>Page</translation>
    </message>
    <message>
        <source>page up</source>
        <translation>Page up</translation>
    </message>
    <message>
        <source>page down</source>
        <translation>Page down</translation>
    </message>
    <message>
        <source>home</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>end</source>
        <translation>End</translation>
    </message>
    <message>
        <source>main screen</source>
        <translation>Main screen</translation>
    </message>
    <message>
        <source>镜像</source>
        <translation>Mirror</translation>
    </message>
    <message>
        <source>导读线</source>
        <translation>Lead line</translation>
    </message>
    <message>
        <source>sub screen</source>
        <translation>Presenter screen</translation>
    </message>
    <message>
        <source>启用</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>tool</source>
        <translation>Tools</translation>
    </message>
    <message>
        <source>config</source>
        <translation>Settings…</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>open file</source>
        <translation>Open file</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>减速</source>
        <translation>Slower</translation>
    </message>
    <message>
        <source>20</source>
        <translation>20</translation>
    </message>
    <message>
        <source>加速</source>
        <translation>Faster</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>toolBar</source>
        <translation>Tool bar</translation>
    </message>
    <message>
        <source>File</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Control</source>
        <translation>Control</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>openfile</source>
        <translation>Open file…</translation>
    </message>
    <message>
        <source>upspeed</source>
        <translation>Faster</translation>
    </message>
    <message>
        <source>downspeed</source>
        <translation>Slower</translation>
    </message>
    <message>
        <source>stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>reset</source>
        <translation>Back to the start</translation>
    </message>
    <message>
        <source>play</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>mainMirror</source>
        <translation>Mirror the main screen</translation>
    </message>
    <message>
        <source>mainLeadLine</source>
        <translation>Lead line on the main screen</translation>
    </message>
    <message>
        <source>subEnable</source>
        <translation>Presenter screen</translation>
    </message>
    <message>
        <source>subMirror</source>
        <translation>Mirror the presenter screen</translation>
    </message>
    <message>
        <source>subLeader</source>
        <translation>Lead line on the presenter screen</translation>
    </message>
    <message>
        <source>quit</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>pageUp</source>
        <translation>Page up</translation>
    </message>
    <message>
        <source>pageDown</source>
        <translation>Page down</translation>
    </message>
    <message>
        <source>edit</source>
        <translation>Edit the script</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About Rolvane</translation>
    </message>
    <message>
        <source>简体中文</source>
        <translation>简体中文</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>日本の</source>
        <translation>日本語</translation>
    </message>
    <message>
        <source>help</source>
        <translation>Show the help</translation>
    </message>
    <message>
        <source>warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>sub-screen not open!</source>
        <translation>The presenter screen cannot be shown: no second monitor was found.</translation>
    </message>
    <message>
        <source>The file could not be read.</source>
        <translation>The file could not be read.</translation>
    </message>
    <message>
        <source>Cannot open "%1".
%2</source>
        <translation>Cannot open "%1".
%2</translation>
    </message>
    <message>
        <source>Converting the document with LibreOffice…</source>
        <translation>Converting the document with LibreOffice…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Full screen</source>
        <translation>Full screen</translation>
    </message>
    <message>
        <source>The help file %1 was not found.</source>
        <translation>The help file %1 was not found.</translation>
    </message>
</context>
<context>
    <name>RVSubView</name>
    <message>
        <source>Form</source>
        <translation>Rolvane — presenter screen</translation>
    </message>
</context>
<context>
    <name>RVView</name>
    <message>
        <source>Current speed:</source>
        <translation>Speed: </translation>
    </message>
    <message>
        <source>; Remaining time:</source>
        <translation>   Time left: </translation>
    </message>
    <message>
        <source> second</source>
        <translation> s</translation>
    </message>
</context>
<context>
    <name>ScriptDocument</name>
    <message>
        <source>LibreOffice is not installed, so "%1" cannot be opened. Install LibreOffice Writer to open .doc and .docx files.</source>
        <translation>LibreOffice is not installed, so "%1" cannot be opened. Install LibreOffice Writer to open .doc and .docx files.</translation>
    </message>
    <message>
        <source>"%1" is not a file.</source>
        <translation>"%1" is not a file.</translation>
    </message>
    <message>
        <source>No temporary folder could be made for converting "%1": %2.</source>
        <translation>No temporary folder could be made for converting "%1": %2.</translation>
    </message>
    <message>
        <source>The file "%1" could not be read: %2.</source>
        <translation>The file "%1" could not be read: %2.</translation>
    </message>
    <message>
        <source>No temporary folder could be made for converting "%1".</source>
        <translation>No temporary folder could be made for converting "%1".</translation>
    </message>
    <message>
        <source>Opening "%1" was cancelled.</source>
        <translation>Opening "%1" was cancelled.</translation>
    </message>
    <message>
        <source>LibreOffice could not be started: %1.</source>
        <translation>LibreOffice could not be started: %1.</translation>
    </message>
    <message numerus="yes">
        <source>LibreOffice did not finish converting "%1" within %n second(s) and was stopped.</source>
        <translation>
            <numerusform>LibreOffice did not finish converting "%1" within %n second and was stopped.</numerusform>
            <numerusform>LibreOffice did not finish converting "%1" within %n seconds and was stopped.</numerusform>
        </translation>
    </message>
    <message>
        <source>LibreOffice stopped unexpectedly while converting "%1".</source>
        <translation>LibreOffice stopped unexpectedly while converting "%1".</translation>
    </message>
    <message>
        <source>LibreOffice could not convert "%1" into text. It may not be a word-processor document, or it may be damaged.</source>
        <translation>LibreOffice could not convert "%1" into text. It may not be a word-processor document, or it may be damaged.</translation>
    </message>
    <message>
        <source>LibreOffice could not convert "%1" into text (%2). It may not be a word-processor document, or it may be damaged.</source>
        <translation>LibreOffice could not convert "%1" into text (%2). It may not be a word-processor document, or it may be damaged.</translation>
    </message>
    <message>
        <source>The file "%1" could not be opened: %2.</source>
        <translation>The file "%1" could not be opened: %2.</translation>
    </message>
    <message>
        <source>Another file is still being opened. Wait for it or cancel it first.</source>
        <translation>Another file is still being opened. Wait for it or cancel it first.</translation>
    </message>
    <message>
        <source>"%1" cannot be opened as a script. Scripts are .txt, .doc or .docx files (suffix all in lower or all in upper case).</source>
        <translation>"%1" cannot be opened as a script. Scripts are .txt, .doc or .docx files (suffix all in lower or all in upper case).</translation>
    </message>
</context>
</TS>
