<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
    <context>
        <name>RVApplication</name>
        <message>
            <source>warning</source>
            <translation>警告</translation>
        </message>
        <message>
            <source>Can only run one program</source>
            <translation>Rolvane 已在运行，同一时间只能运行一个。</translation>
        </message>
    </context>
    <context>
        <name>RVConfigDialog</name>
        <message>
            <source>Settings</source>
            <translation>设置</translation>
        </message>
        <message>
            <source>font&amp;&amp;color</source>
            <translation>字体和颜色</translation>
        </message>
        <message>
            <source>Background color：</source>
            <translation>背景颜色：</translation>
        </message>
        <message>
            <source>Alignment:</source>
            <translation>对齐方式：</translation>
        </message>
        <message>
            <source>Align Left</source>
            <translation>左对齐</translation>
        </message>
        <message>
            <source>Align Right</source>
            <translation>右对齐</translation>
        </message>
        <message>
            <source>Align Center</source>
            <translation>居中对齐</translation>
        </message>
        <message>
            <source>Size：</source>
            <translation>字号：</translation>
        </message>
        <message>
            <source>Line height：</source>
            <translation>行高：</translation>
        </message>
        <message>
            <source>diskplay</source>
            <translation>显示</translation>
        </message>
        <message>
            <source>roler</source>
            <translation>角色</translation>
        </message>
        <message>
            <source>color</source>
            <translation>颜色</translation>
        </message>
        <message>
            <source>text flag</source>
            <translation>标记文字</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>确定</translation>
        </message>
        <message>
            <source>cancel</source>
            <translation>取消</translation>
        </message>
        <message>
            <source>warning</source>
            <translation>警告</translation>
        </message>
        <message>
            <source>Font size input is wrong, please input again!</source>
            <translation>字号输入有误，请重新输入 1 到 160 之间的整数。</translation>
        </message>
        <message>
            <source>Remote control</source>
            <translation>远程控制</translation>
        </message>
        <message>
            <source>Who may connect to port 2404:</source>
            <translation>可以连接端口 2404 的对象：</translation>
        </message>
        <message>
            <source>Nobody (remote control off)</source>
            <translation>无（关闭远程控制）</translation>
        </message>
        <message>
            <source>This computer only</source>
            <translation>仅本机</translation>
        </message>
        <message>
            <source>This computer and the local networks</source>
            <translation>本机和局域网</translation>
        </message>
        <message>
            <source>Anywhere</source>
            <translation>任何地方</translation>
        </message>
        <message>
            <source>Only these addresses (one per line; a network as 192.168.1.0/24):</source>
            <translation>仅以下地址（每行一个；网络写作 192.168.1.0/24）：</translation>
        </message>
        <message>
            <source>There is no password and no encryption: whoever may connect can read and replace the script and the style.</source>
            <translation>没有密码，也没有加密：任何可以连接的人都能读取并替换脚本和样式。</translation>
        </message>
        <message>
            <source>"%1" is not an address or a network such as 192.168.1.0/24.</source>
            <translation>“%1”不是地址，也不是 192.168.1.0/24 这样的网络。</translation>
        </message>
        <message>
            <source>The remote-control setting could not be saved: %1</source>
            <translation>无法保存远程控制设置：%1</translation>
        </message>
        <message>
            <source>Roloer%1</source>
            <translation>角色%1</translation>
        </message>
        <message>
            <source>follow</source>
            <translation>语音跟随</translation>
        </message>
        <message>
            <source>Microphone for follow mode:</source>
            <translation>语音跟随的麦克风：</translation>
        </message>
        <message>
            <source>System default</source>
            <translation>系统默认</translation>
        </message>
    </context>
    <context>
        <name>RVMainWindow</name>
        <message>
            <source>Bookmark %1 set.</source>
            <translation>已设置书签 %1。</translation>
        </message>
        <message>
            <source>Jumped to bookmark %1.</source>
            <translation>已跳转到书签 %1。</translation>
        </message>
        <message>
            <source>Bookmark %1 is not set.</source>
            <translation>书签 %1 尚未设置。</translation>
        </message>
        <message>
            <source>Laying out the script…</source>
            <translation>正在排版脚本…</translation>
        </message>
        <message>
            <source>Laying out the new script was cancelled: the script on screen stays.</source>
            <translation>已取消新脚本的排版：屏幕上的脚本保持不变。</translation>
        </message>
        <message>
            <source>Rolvane1.2</source>
            <translation>Rolvane 1.2</translation>
        </message>
        <message>
            <source>page</source>
            <translation>翻页</translation>
        </message>
        <message>
            <source>page up</source>
            <translation>上一页</translation>
        </message>
        <message>
            <source>page down</source>
            <translation>下一页</translation>
        </message>
        <message>
            <source>home</source>
            <translation>开头</translation>
        </message>
        <message>
            <source>end</source>
            <translation>结尾</translation>
        </message>
        <message>
            <source>main screen</source>
            <translation>主屏</translation>
        </message>
        <message>
            <source>镜像</source>
            <translation>镜像</translation>
        </message>
        <message>
            <source>导读线</source>
            <translation>导读线</translation>
        </message>
        <message>
            <source>sub screen</source>
            <translation>副屏</translation>
        </message>
        <message>
            <source>启用</source>
            <translation>启用</translation>
        </message>
        <message>
            <source>tool</source>
            <translation>工具</translation>
        </message>
        <message>
            <source>config</source>
            <translation>设置</translation>
        </message>
        <message>
            <source>...</source>
            <translation>...</translation>
        </message>
        <message>
            <source>open file</source>
            <translation>打开文件</translation>
        </message>
        <message>
            <source>开始</source>
            <translation>开始</translation>
        </message>
        <message>
            <source>减速</source>
            <translation>减速</translation>
        </message>
        <message>
            <source>20</source>
            <translation>20</translation>
        </message>
        <message>
            <source>加速</source>
            <translation>加速</translation>
        </message>
        <message>
            <source>停止</source>
            <translation>停止</translation>
        </message>
        <message>
            <source>toolBar</source>
            <translation>工具栏</translation>
        </message>
        <message>
            <source>File</source>
            <translation>文件</translation>
        </message>
        <message>
            <source>Edit</source>
            <translation>编辑</translation>
        </message>
        <message>
            <source>Control</source>
            <translation>控制</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>语言</translation>
        </message>
        <message>
            <source>Help</source>
            <translation>帮助</translation>
        </message>
        <message>
            <source>openfile</source>
            <translation>打开文件</translation>
        </message>
        <message>
            <source>upspeed</source>
            <translation>加速</translation>
        </message>
        <message>
            <source>downspeed</source>
            <translation>减速</translation>
        </message>
        <message>
            <source>stop</source>
            <translation>停止</translation>
        </message>
        <message>
            <source>pause</source>
            <translation>暂停</translation>
        </message>
        <message>
            <source>reset</source>
            <translation>从头开始</translation>
        </message>
        <message>
            <source>play</source>
            <translation>播放</translation>
        </message>
        <message>
            <source>mainMirror</source>
            <translation>主屏镜像</translation>
        </message>
        <message>
            <source>mainLeadLine</source>
            <translation>主屏导读线</translation>
        </message>
        <message>
            <source>subEnable</source>
            <translation>启用副屏</translation>
        </message>
        <message>
            <source>subMirror</source>
            <translation>副屏镜像</translation>
        </message>
        <message>
            <source>subLeader</source>
            <translation>副屏导读线</translation>
        </message>
        <message>
            <source>quit</source>
            <translation>退出</translation>
        </message>
        <message>
            <source>pageUp</source>
            <translation>上一页</translation>
        </message>
        <message>
            <source>pageDown</source>
            <translation>下一页</translation>
        </message>
        <message>
            <source>edit</source>
            <translation>编辑文稿</translation>
        </message>
        <message>
            <source>About</source>
            <translation>关于 Rolvane</translation>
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
            <translation>查看帮助</translation>
        </message>
        <message>
            <source>warning</source>
            <translation>警告</translation>
        </message>
        <message>
            <source>sub-screen not open!</source>
            <translation>无法打开副屏：未检测到第二台显示器。</translation>
        </message>
        <message>
            <source>The file could not be read.</source>
            <translation>无法读取该文件。</translation>
        </message>
        <message>
            <source>Cannot open "%1".
%2</source>
            <translation>无法打开“%1”。
%2</translation>
        </message>
        <message>
            <source>Converting the document with LibreOffice…</source>
            <translation>正在用 LibreOffice 转换文档…</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>取消</translation>
        </message>
        <message>
            <source>The style sent from %1 could not be saved: %2</source>
            <translation>无法保存从 %1 发送的样式：%2</translation>
        </message>
        <message>
            <source>A script arrived from %1 while "%2" was being opened: opening it was cancelled.</source>
            <translation>打开“%2”时收到了来自 %1 的脚本：已取消打开。</translation>
        </message>
        <message>
            <source>Full screen</source>
            <translation>全屏</translation>
        </message>
        <message>
            <source>The help file %1 was not found.</source>
            <translation>找不到帮助文件 %1。</translation>
        </message>
        <message>
            <source>follow voice</source>
            <translation>语音跟随</translation>
        </message>
        <message>
            <source>Scroll with the presenter's voice (V)</source>
            <translation>随演讲者的声音滚动 (V)</translation>
        </message>
        <message>
            <source>Scroll with the recording "%1" (V)</source>
            <translation>随录音“%1”滚动 (V)</translation>
        </message>
        <message>
            <source>Follow: listening</source>
            <translation>语音跟随：正在聆听</translation>
        </message>
        <message>
            <source>Follow: getting ready</source>
            <translation>语音跟随：正在准备</translation>
        </message>
        <message>
            <source>Remote page…</source>
            <translation>远程页面…</translation>
        </message>
    </context>
    <context>
        <name>RVShowControl</name>
        <message>
            <source>Previous speaker</source>
            <translation>上一位发言人</translation>
        </message>
        <message>
            <source>Next speaker</source>
            <translation>下一位发言人</translation>
        </message>
        <message>
            <source>Auto pace</source>
            <translation>自动调速</translation>
        </message>
        <message>
            <source>Leave full screen, keep the place</source>
            <translation>退出全屏（位置不变）</translation>
        </message>
        <message>
            <source>Main lead line on/off</source>
            <translation>主屏导读线 开/关</translation>
        </message>
        <message>
            <source>Presenter's lead line on/off</source>
            <translation>演讲者屏导读线 开/关</translation>
        </message>
        <message>
            <source>Main mirror on/off</source>
            <translation>主屏镜像 开/关</translation>
        </message>
        <message>
            <source>Presenter's screen on/off</source>
            <translation>演讲者屏 开/关</translation>
        </message>
        <message>
            <source>Play</source>
            <translation>播放</translation>
        </message>
        <message>
            <source>Pause</source>
            <translation>暂停</translation>
        </message>
        <message>
            <source>Show control…</source>
            <translation>演出控制…</translation>
        </message>
        <message>
            <source>%1: one key (with modifiers) per entry.</source>
            <translation>%1：每项只能一个键（可带修饰键）。</translation>
        </message>
        <message>
            <source>%1 is a key of the prompter's own and keeps its meaning.</source>
            <translation>%1 是提词器自身的按键，含义不变。</translation>
        </message>
        <message>
            <source>%1 is a menu shortcut.</source>
            <translation>%1 是菜单快捷键。</translation>
        </message>
        <message>
            <source>%1 sets or jumps to a bookmark.</source>
            <translation>%1 用于设置或跳转书签。</translation>
        </message>
        <message>
            <source>%1 is already the key of "%2".</source>
            <translation>%1 已是“%2”的按键。</translation>
        </message>
        <message>
            <source>Show</source>
            <translation>演出</translation>
        </message>
        <message>
            <source>Countdown 3, 2, 1 when starting from the top</source>
            <translation>从开头开始时倒数 3、2、1</translation>
        </message>
        <message>
            <source>Run out to the lead line and mark the end</source>
            <translation>末行滚到导读线并标出结束</translation>
        </message>
        <message>
            <source>elapsed %1</source>
            <translation>已用 %1</translation>
        </message>
        <message>
            <source>left %1</source>
            <translation>剩余 %1</translation>
        </message>
        <message>
            <source>%1 characters/min</source>
            <translation>%1 字/分钟</translation>
        </message>
        <message>
            <source>%1 words/min</source>
            <translation>%1 词/分钟</translation>
        </message>
        <message>
            <source>%1% read</source>
            <translation>已读 %1%</translation>
        </message>
        <message>
            <source>target %1: %2 ahead</source>
            <translation>目标 %1：提前 %2</translation>
        </message>
        <message>
            <source>target %1: %2 behind</source>
            <translation>目标 %1：落后 %2</translation>
        </message>
        <message>
            <source>auto pace</source>
            <translation>自动调速</translation>
        </message>
    </context>
    <context>
        <name>RVShowPanel</name>
        <message>
            <source>Show control</source>
            <translation>演出控制</translation>
        </message>
        <message>
            <source>Show</source>
            <translation>演出</translation>
        </message>
        <message>
            <source>Target</source>
            <translation>目标</translation>
        </message>
        <message>
            <source>Duration</source>
            <translation>时长</translation>
        </message>
        <message>
            <source>End at</source>
            <translation>结束时间</translation>
        </message>
        <message>
            <source>Auto pace: set the speed so the script ends at the target</source>
            <translation>自动调速：调整速度使稿件按目标结束</translation>
        </message>
        <message>
            <source>Countdown 3, 2, 1 when starting from the top</source>
            <translation>从开头开始时倒数 3、2、1</translation>
        </message>
        <message>
            <source>Run out to the lead line and mark the end</source>
            <translation>末行滚到导读线并标出结束</translation>
        </message>
        <message>
            <source>Speakers</source>
            <translation>发言人</translation>
        </message>
        <message>
            <source>Role</source>
            <translation>角色</translation>
        </message>
        <message>
            <source>Part starts</source>
            <translation>段落开头</translation>
        </message>
        <message>
            <source>Keys</source>
            <translation>按键</translation>
        </message>
        <message>
            <source>Command</source>
            <translation>命令</translation>
        </message>
        <message>
            <source>Key</source>
            <translation>按键</translation>
        </message>
        <message>
            <source>Defaults</source>
            <translation>恢复默认</translation>
        </message>
        <message>
            <source>Save keys</source>
            <translation>保存按键</translation>
        </message>
        <message>
            <source>Keys saved.</source>
            <translation>按键已保存。</translation>
        </message>
        <message numerus="yes">
            <source>%n part(s)</source>
            <translation>
                <numerusform>%n 段</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>RVSubView</name>
        <message>
            <source>Form</source>
            <translation>Rolvane 副屏</translation>
        </message>
    </context>
    <context>
        <name>RVView</name>
        <message>
            <source>Current speed:</source>
            <translation>当前速度：</translation>
        </message>
        <message>
            <source>; Remaining time:</source>
            <translation>；剩余时间：</translation>
        </message>
        <message>
            <source> second</source>
            <translation>秒</translation>
        </message>
        <message>
            <source>END</source>
            <translation>结束</translation>
        </message>
    </context>
    <context>
        <name>ScriptDocument</name>
        <message>
            <source>LibreOffice is not installed, so "%1" cannot be opened. Install LibreOffice Writer to open .doc and .docx files.</source>
            <translation>未安装 LibreOffice，无法打开“%1”。要打开 .doc 和 .docx 文件，请安装 LibreOffice Writer。</translation>
        </message>
        <message>
            <source>"%1" is not a file.</source>
            <translation>“%1”不是文件。</translation>
        </message>
        <message>
            <source>"%1" is larger than %2 MB, the most a script file may be.</source>
            <translation>“%1”超过了 %2 MB，脚本文件最大为 %2 MB。</translation>
        </message>
        <message>
            <source>No temporary folder could be made for converting "%1": %2.</source>
            <translation>无法为转换“%1”创建临时文件夹（%2）。</translation>
        </message>
        <message>
            <source>The file "%1" could not be read: %2.</source>
            <translation>无法读取文件“%1”（%2）。</translation>
        </message>
        <message>
            <source>No temporary folder could be made for converting "%1".</source>
            <translation>无法为转换“%1”创建临时文件夹。</translation>
        </message>
        <message>
            <source>Opening "%1" was cancelled.</source>
            <translation>已取消打开“%1”。</translation>
        </message>
        <message>
            <source>LibreOffice could not be started: %1.</source>
            <translation>无法启动 LibreOffice（%1）。</translation>
        </message>
        <message numerus="yes">
            <source>LibreOffice did not finish converting "%1" within %n second(s) and was stopped.</source>
            <translation>
                <numerusform>LibreOffice 未能在 %n 秒内完成“%1”的转换，已将其终止。</numerusform>
            </translation>
        </message>
        <message>
            <source>LibreOffice stopped unexpectedly while converting "%1".</source>
            <translation>转换“%1”时 LibreOffice 意外退出。</translation>
        </message>
        <message>
            <source>LibreOffice could not convert "%1" into text. It may not be a word-processor document, or it may be damaged.</source>
            <translation>LibreOffice 无法将“%1”转换为文本。该文件可能不是文字处理文档，或已损坏。</translation>
        </message>
        <message>
            <source>LibreOffice could not convert "%1" into text (%2). It may not be a word-processor document, or it may be damaged.</source>
            <translation>LibreOffice 无法将“%1”转换为文本（%2）。该文件可能不是文字处理文档，或已损坏。</translation>
        </message>
        <message>
            <source>The file "%1" could not be opened: %2.</source>
            <translation>无法打开文件“%1”（%2）。</translation>
        </message>
        <message>
            <source>Another file is still being opened. Wait for it or cancel it first.</source>
            <translation>另一个文件仍在打开中。请等待其完成，或先取消。</translation>
        </message>
        <message>
            <source>"%1" cannot be opened as a script. Scripts are .txt, .doc or .docx files (suffix all in lower or all in upper case).</source>
            <translation>无法将“%1”作为文稿打开。文稿须为 .txt、.doc 或 .docx 文件（扩展名须全部小写或全部大写）。</translation>
        </message>
    </context>
    <context>
        <name>RVVoiceFollower</name>
        <message>
            <source>This script is too long for follow mode, which follows scripts of up to %1 characters.</source>
            <translation>此脚本对语音跟随来说太长：语音跟随最多支持 %1 个字符的脚本。</translation>
        </message>
        <message>
            <source>Follow mode needs a script with English words.</source>
            <translation>语音跟随需要含英文单词的脚本。</translation>
        </message>
        <message>
            <source>The speech model for this script is being built.</source>
            <translation>正在为此脚本建立语音模型。</translation>
        </message>
        <message>
            <source>Follow mode understands English only; most of this script is in another language.</source>
            <translation>语音跟随只支持英语；此脚本大部分是其他语言。</translation>
        </message>
    </context>
    <context>
        <name>RVRecognizer</name>
        <message>
            <source>The English speech model is not installed (Debian package pocketsphinx-en-us).</source>
            <translation>未安装英语语音模型（Debian 软件包 pocketsphinx-en-us）。</translation>
        </message>
        <message>
            <source>The pronouncing dictionary cannot be read.</source>
            <translation>无法读取发音词典。</translation>
        </message>
        <message>
            <source>None of the script's words is in the English dictionary.</source>
            <translation>脚本中没有任何单词在英语词典中。</translation>
        </message>
        <message>
            <source>The speech model files cannot be written.</source>
            <translation>无法写入语音模型文件。</translation>
        </message>
        <message>
            <source>The speech recogniser could not be started.</source>
            <translation>无法启动语音识别。</translation>
        </message>
    </context>
    <context>
        <name>RVMicrophoneSource</name>
        <message>
            <source>No microphone was found.</source>
            <translation>未找到麦克风。</translation>
        </message>
        <message>
            <source>The microphone "%1" cannot be opened.</source>
            <translation>无法打开麦克风“%1”。</translation>
        </message>
    </context>
    <context>
        <name>RVWavFileSource</name>
        <message>
            <source>The recording "%1" cannot be read.</source>
            <translation>无法读取录音“%1”。</translation>
        </message>
        <message>
            <source>"%1" is not a WAV file.</source>
            <translation>“%1”不是 WAV 文件。</translation>
        </message>
        <message>
            <source>"%1" is not in a PCM format that can be played.</source>
            <translation>“%1”不是可播放的 PCM 格式。</translation>
        </message>
        <message>
            <source>The recording "%1" holds no sound.</source>
            <translation>录音“%1”中没有声音。</translation>
        </message>
    </context>
    <context>
        <name>StyleConfig</name>
        <message>
            <source>The style was not read: %1 The default style is used.</source>
            <translation>未读取样式：%1 使用默认样式。</translation>
        </message>
    </context>
    <context>
        <name>RVRegularFile</name>
        <message>
            <source>%1 is not a regular file.</source>
            <translation>%1 不是普通文件。</translation>
        </message>
        <message>
            <source>%1 is not a regular file, so it is not used.</source>
            <translation>%1 不是普通文件，因此不使用它。</translation>
        </message>
    </context>
    <context>
        <name>RVRemoteAccess</name>
        <message>
            <source>%1 could not be written.</source>
            <translation>无法写入 %1。</translation>
        </message>
    </context>
    <context>
        <name>RVWebRemoteDialog</name>
        <message>
            <source>Remote page</source>
            <translation>远程页面</translation>
        </message>
        <message>
            <source>Remote page on (a phone or tablet runs the prompter)</source>
            <translation>启用远程页面（用手机或平板控制提词器）</translation>
        </message>
        <message>
            <source>Address:</source>
            <translation>地址：</translation>
        </message>
        <message>
            <source>Pairing code:</source>
            <translation>配对码：</translation>
        </message>
        <message>
            <source>Makes a new code; every paired page has to pair again.</source>
            <translation>生成新的配对码；所有已配对的页面都需要重新配对。</translation>
        </message>
        <message>
            <source>New code</source>
            <translation>新配对码</translation>
        </message>
        <message>
            <source>Scan the QR code with the phone's camera, or open the address in its browser and type the code. The phone must be on the same network.</source>
            <translation>用手机相机扫描二维码，或在手机浏览器中打开地址并输入配对码。手机必须连接在同一网络中。</translation>
        </message>
        <message>
            <source>The remote page is off. Nothing listens on port %1.</source>
            <translation>远程页面已关闭，端口 %1 未在监听。</translation>
        </message>
        <message>
            <source>The remote page is on. Paired pages: %1.</source>
            <translation>远程页面已开启。已配对的页面：%1。</translation>
        </message>
        <message>
            <source>Port %1 is taken by another program: the remote page could not start.</source>
            <translation>端口 %1 已被其他程序占用，远程页面无法启动。</translation>
        </message>
        <message>
            <source>(no QR code while the page is off)</source>
            <translation>（页面关闭时没有二维码）</translation>
        </message>
    </context>
</TS>
