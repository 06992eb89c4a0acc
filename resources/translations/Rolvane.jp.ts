<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
    <context>
        <name>RVApplication</name>
        <message>
            <source>warning</source>
            <translation>警告</translation>
        </message>
        <message>
            <source>Can only run one program</source>
            <translation>Rolvane はすでに起動しています。同時に起動できるのは 1 つだけです。</translation>
        </message>
    </context>
    <context>
        <name>RVConfigDialog</name>
        <message>
            <source>Settings</source>
            <translation>設定</translation>
        </message>
        <message>
            <source>font&amp;&amp;color</source>
            <translation>フォントと色</translation>
        </message>
        <message>
            <source>Background color：</source>
            <translation>背景色：</translation>
        </message>
        <message>
            <source>Alignment:</source>
            <translation>文字揃え：</translation>
        </message>
        <message>
            <source>Align Left</source>
            <translation>左揃え</translation>
        </message>
        <message>
            <source>Align Right</source>
            <translation>右揃え</translation>
        </message>
        <message>
            <source>Align Center</source>
            <translation>中央揃え</translation>
        </message>
        <message>
            <source>Size：</source>
            <translation>文字サイズ：</translation>
        </message>
        <message>
            <source>Line height：</source>
            <translation>行の高さ：</translation>
        </message>
        <message>
            <source>diskplay</source>
            <translation>表示</translation>
        </message>
        <message>
            <source>roler</source>
            <translation>話者</translation>
        </message>
        <message>
            <source>color</source>
            <translation>色</translation>
        </message>
        <message>
            <source>text flag</source>
            <translation>マーカー</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>cancel</source>
            <translation>キャンセル</translation>
        </message>
        <message>
            <source>warning</source>
            <translation>警告</translation>
        </message>
        <message>
            <source>Font size input is wrong, please input again!</source>
            <translation>文字サイズが正しくありません。1～160 の整数を入力し直してください。</translation>
        </message>
        <message>
            <source>Remote control</source>
            <translation>リモート操作</translation>
        </message>
        <message>
            <source>Who may connect to port 2404:</source>
            <translation>ポート 2404 に接続できる相手：</translation>
        </message>
        <message>
            <source>Nobody (remote control off)</source>
            <translation>なし（リモート操作オフ）</translation>
        </message>
        <message>
            <source>This computer only</source>
            <translation>このコンピューターのみ</translation>
        </message>
        <message>
            <source>This computer and the local networks</source>
            <translation>このコンピューターとローカルネットワーク</translation>
        </message>
        <message>
            <source>Anywhere</source>
            <translation>どこからでも</translation>
        </message>
        <message>
            <source>Only these addresses (one per line; a network as 192.168.1.0/24):</source>
            <translation>次のアドレスのみ（1 行に 1 つ、ネットワークは 192.168.1.0/24 の形式）：</translation>
        </message>
        <message>
            <source>There is no password and no encryption: whoever may connect can read and replace the script and the style.</source>
            <translation>パスワードも暗号化もありません。接続できる相手は誰でも台本とスタイルを読み取り、置き換えることができます。</translation>
        </message>
        <message>
            <source>"%1" is not an address or a network such as 192.168.1.0/24.</source>
            <translation>「%1」はアドレスでも 192.168.1.0/24 のようなネットワークでもありません。</translation>
        </message>
        <message>
            <source>The remote-control setting could not be saved: %1</source>
            <translation>リモート操作の設定を保存できませんでした：%1</translation>
        </message>
        <message>
            <source>Roloer%1</source>
            <translation>話者%1</translation>
        </message>
        <message>
            <source>follow</source>
            <translation>音声追従</translation>
        </message>
        <message>
            <source>Microphone for follow mode:</source>
            <translation>音声追従のマイク：</translation>
        </message>
        <message>
            <source>System default</source>
            <translation>システムの既定</translation>
        </message>
    </context>
    <context>
        <name>RVMainWindow</name>
        <message>
            <source>Bookmark %1 set.</source>
            <translation>ブックマーク %1 を設定しました。</translation>
        </message>
        <message>
            <source>Jumped to bookmark %1.</source>
            <translation>ブックマーク %1 に移動しました。</translation>
        </message>
        <message>
            <source>Bookmark %1 is not set.</source>
            <translation>ブックマーク %1 は設定されていません。</translation>
        </message>
        <message>
            <source>Laying out the script…</source>
            <translation>台本をレイアウトしています…</translation>
        </message>
        <message>
            <source>Laying out the new script was cancelled: the script on screen stays.</source>
            <translation>新しい台本のレイアウトを取り消しました。表示中の台本はそのままです。</translation>
        </message>
        <message>
            <source>Rolvane1.2</source>
            <translation>Rolvane 1.2</translation>
        </message>
        <message>
            <source>page</source>
            <translation>ページ移動</translation>
        </message>
        <message>
            <source>page up</source>
            <translation>前のページ</translation>
        </message>
        <message>
            <source>page down</source>
            <translation>次のページ</translation>
        </message>
        <message>
            <source>home</source>
            <translation>先頭</translation>
        </message>
        <message>
            <source>end</source>
            <translation>末尾</translation>
        </message>
        <message>
            <source>main screen</source>
            <translation>メイン画面</translation>
        </message>
        <message>
            <source>镜像</source>
            <translation>左右反転</translation>
        </message>
        <message>
            <source>导读线</source>
            <translation>ガイド線</translation>
        </message>
        <message>
            <source>sub screen</source>
            <translation>サブ画面</translation>
        </message>
        <message>
            <source>启用</source>
            <translation>表示</translation>
        </message>
        <message>
            <source>tool</source>
            <translation>ツール</translation>
        </message>
        <message>
            <source>config</source>
            <translation>設定</translation>
        </message>
        <message>
            <source>...</source>
            <translation>...</translation>
        </message>
        <message>
            <source>open file</source>
            <translation>ファイルを開く</translation>
        </message>
        <message>
            <source>开始</source>
            <translation>開始</translation>
        </message>
        <message>
            <source>减速</source>
            <translation>減速</translation>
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
            <translation>ツールバー</translation>
        </message>
        <message>
            <source>File</source>
            <translation>ファイル</translation>
        </message>
        <message>
            <source>Edit</source>
            <translation>編集</translation>
        </message>
        <message>
            <source>Control</source>
            <translation>操作</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>言語</translation>
        </message>
        <message>
            <source>Help</source>
            <translation>ヘルプ</translation>
        </message>
        <message>
            <source>openfile</source>
            <translation>ファイルを開く</translation>
        </message>
        <message>
            <source>upspeed</source>
            <translation>速度を上げる</translation>
        </message>
        <message>
            <source>downspeed</source>
            <translation>速度を下げる</translation>
        </message>
        <message>
            <source>stop</source>
            <translation>停止</translation>
        </message>
        <message>
            <source>pause</source>
            <translation>一時停止</translation>
        </message>
        <message>
            <source>reset</source>
            <translation>最初から</translation>
        </message>
        <message>
            <source>play</source>
            <translation>再生</translation>
        </message>
        <message>
            <source>mainMirror</source>
            <translation>メイン画面を左右反転</translation>
        </message>
        <message>
            <source>mainLeadLine</source>
            <translation>メイン画面のガイド線</translation>
        </message>
        <message>
            <source>subEnable</source>
            <translation>サブ画面を表示</translation>
        </message>
        <message>
            <source>subMirror</source>
            <translation>サブ画面を左右反転</translation>
        </message>
        <message>
            <source>subLeader</source>
            <translation>サブ画面のガイド線</translation>
        </message>
        <message>
            <source>quit</source>
            <translation>終了</translation>
        </message>
        <message>
            <source>pageUp</source>
            <translation>前のページ</translation>
        </message>
        <message>
            <source>pageDown</source>
            <translation>次のページ</translation>
        </message>
        <message>
            <source>edit</source>
            <translation>原稿を編集</translation>
        </message>
        <message>
            <source>About</source>
            <translation>Rolvane について</translation>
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
            <translation>ヘルプを表示</translation>
        </message>
        <message>
            <source>warning</source>
            <translation>警告</translation>
        </message>
        <message>
            <source>sub-screen not open!</source>
            <translation>サブ画面を表示できません。2 台目のモニターが見つかりません。</translation>
        </message>
        <message>
            <source>The file could not be read.</source>
            <translation>ファイルを読み込めませんでした。</translation>
        </message>
        <message>
            <source>Cannot open "%1".
%2</source>
            <translation>「%1」を開けません。
%2</translation>
        </message>
        <message>
            <source>Converting the document with LibreOffice…</source>
            <translation>LibreOffice で文書を変換しています…</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>キャンセル</translation>
        </message>
        <message>
            <source>The style sent from %1 could not be saved: %2</source>
            <translation>%1 から送られたスタイルを保存できませんでした：%2</translation>
        </message>
        <message>
            <source>A script arrived from %1 while "%2" was being opened: opening it was cancelled.</source>
            <translation>「%2」を開いている間に %1 から台本が届いたため、開くのを取り消しました。</translation>
        </message>
        <message>
            <source>Full screen</source>
            <translation>全画面表示</translation>
        </message>
        <message>
            <source>The help file %1 was not found.</source>
            <translation>ヘルプファイル %1 が見つかりません。</translation>
        </message>
        <message>
            <source>follow voice</source>
            <translation>音声追従</translation>
        </message>
        <message>
            <source>Scroll with the presenter's voice (V)</source>
            <translation>話し手の声に合わせてスクロール (V)</translation>
        </message>
        <message>
            <source>Scroll with the recording "%1" (V)</source>
            <translation>録音「%1」に合わせてスクロール (V)</translation>
        </message>
        <message>
            <source>Follow: listening</source>
            <translation>音声追従：聞き取り中</translation>
        </message>
        <message>
            <source>Follow: getting ready</source>
            <translation>音声追従：準備中</translation>
        </message>
        <message>
            <source>Remote page…</source>
            <translation>リモートページ…</translation>
        </message>
    </context>
    <context>
        <name>RVShowControl</name>
        <message>
            <source>Previous speaker</source>
            <translation>前の話者</translation>
        </message>
        <message>
            <source>Next speaker</source>
            <translation>次の話者</translation>
        </message>
        <message>
            <source>Auto pace</source>
            <translation>自動ペース</translation>
        </message>
        <message>
            <source>Leave full screen, keep the place</source>
            <translation>全画面を終了（位置はそのまま）</translation>
        </message>
        <message>
            <source>Main lead line on/off</source>
            <translation>メインのガイド線 オン/オフ</translation>
        </message>
        <message>
            <source>Presenter's lead line on/off</source>
            <translation>出演者画面のガイド線 オン/オフ</translation>
        </message>
        <message>
            <source>Main mirror on/off</source>
            <translation>メインの鏡像 オン/オフ</translation>
        </message>
        <message>
            <source>Presenter's screen on/off</source>
            <translation>出演者画面 オン/オフ</translation>
        </message>
        <message>
            <source>Play</source>
            <translation>再生</translation>
        </message>
        <message>
            <source>Pause</source>
            <translation>一時停止</translation>
        </message>
        <message>
            <source>Show control…</source>
            <translation>本番コントロール…</translation>
        </message>
        <message>
            <source>%1: one key (with modifiers) per entry.</source>
            <translation>%1：1 項目につきキーは 1 つ（修飾キー可）です。</translation>
        </message>
        <message>
            <source>%1 is a key of the prompter's own and keeps its meaning.</source>
            <translation>%1 はプロンプター本体のキーで、意味は変わりません。</translation>
        </message>
        <message>
            <source>%1 is a menu shortcut.</source>
            <translation>%1 はメニューのショートカットです。</translation>
        </message>
        <message>
            <source>%1 sets or jumps to a bookmark.</source>
            <translation>%1 はブックマークの設定と移動に使われます。</translation>
        </message>
        <message>
            <source>%1 is already the key of "%2".</source>
            <translation>%1 はすでに「%2」のキーです。</translation>
        </message>
        <message>
            <source>Show</source>
            <translation>本番</translation>
        </message>
        <message>
            <source>Countdown 3, 2, 1 when starting from the top</source>
            <translation>先頭から始めるとき 3, 2, 1 とカウントダウン</translation>
        </message>
        <message>
            <source>Run out to the lead line and mark the end</source>
            <translation>最後の行をガイド線まで送り、終わりを示す</translation>
        </message>
        <message>
            <source>elapsed %1</source>
            <translation>経過 %1</translation>
        </message>
        <message>
            <source>left %1</source>
            <translation>残り %1</translation>
        </message>
        <message>
            <source>%1 characters/min</source>
            <translation>%1 文字/分</translation>
        </message>
        <message>
            <source>%1 words/min</source>
            <translation>%1 語/分</translation>
        </message>
        <message>
            <source>%1% read</source>
            <translation>%1% 読了</translation>
        </message>
        <message>
            <source>target %1: %2 ahead</source>
            <translation>目標 %1：%2 早い</translation>
        </message>
        <message>
            <source>target %1: %2 behind</source>
            <translation>目標 %1：%2 遅れ</translation>
        </message>
        <message>
            <source>auto pace</source>
            <translation>自動ペース</translation>
        </message>
    </context>
    <context>
        <name>RVShowPanel</name>
        <message>
            <source>Show control</source>
            <translation>本番コントロール</translation>
        </message>
        <message>
            <source>Show</source>
            <translation>本番</translation>
        </message>
        <message>
            <source>Target</source>
            <translation>目標</translation>
        </message>
        <message>
            <source>Duration</source>
            <translation>所要時間</translation>
        </message>
        <message>
            <source>End at</source>
            <translation>終了時刻</translation>
        </message>
        <message>
            <source>Auto pace: set the speed so the script ends at the target</source>
            <translation>自動ペース：目標どおりに終わるよう速度を調整</translation>
        </message>
        <message>
            <source>Countdown 3, 2, 1 when starting from the top</source>
            <translation>先頭から始めるとき 3, 2, 1 とカウントダウン</translation>
        </message>
        <message>
            <source>Run out to the lead line and mark the end</source>
            <translation>最後の行をガイド線まで送り、終わりを示す</translation>
        </message>
        <message>
            <source>Speakers</source>
            <translation>話者</translation>
        </message>
        <message>
            <source>Role</source>
            <translation>役</translation>
        </message>
        <message>
            <source>Part starts</source>
            <translation>パートの始まり</translation>
        </message>
        <message>
            <source>Keys</source>
            <translation>キー</translation>
        </message>
        <message>
            <source>Command</source>
            <translation>コマンド</translation>
        </message>
        <message>
            <source>Key</source>
            <translation>キー</translation>
        </message>
        <message>
            <source>Defaults</source>
            <translation>初期値に戻す</translation>
        </message>
        <message>
            <source>Save keys</source>
            <translation>キーを保存</translation>
        </message>
        <message>
            <source>Keys saved.</source>
            <translation>キーを保存しました。</translation>
        </message>
        <message numerus="yes">
            <source>%n part(s)</source>
            <translation>
                <numerusform>%n パート</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>RVSubView</name>
        <message>
            <source>Form</source>
            <translation>Rolvane サブ画面</translation>
        </message>
    </context>
    <context>
        <name>RVView</name>
        <message>
            <source>Current speed:</source>
            <translation>現在の速度：</translation>
        </message>
        <message>
            <source>; Remaining time:</source>
            <translation>　残り時間：</translation>
        </message>
        <message>
            <source> second</source>
            <translation>秒</translation>
        </message>
        <message>
            <source>END</source>
            <translation>おわり</translation>
        </message>
    </context>
    <context>
        <name>ScriptDocument</name>
        <message>
            <source>LibreOffice is not installed, so "%1" cannot be opened. Install LibreOffice Writer to open .doc and .docx files.</source>
            <translation>LibreOffice がインストールされていないため、「%1」を開けません。.doc と .docx のファイルを開くには LibreOffice Writer をインストールしてください。</translation>
        </message>
        <message>
            <source>"%1" is not a file.</source>
            <translation>「%1」はファイルではありません。</translation>
        </message>
        <message>
            <source>"%1" is larger than %2 MB, the most a script file may be.</source>
            <translation>「%1」は %2 MB を超えています。台本ファイルは %2 MB までです。</translation>
        </message>
        <message>
            <source>No temporary folder could be made for converting "%1": %2.</source>
            <translation>「%1」を変換するための一時フォルダーを作成できませんでした（%2）。</translation>
        </message>
        <message>
            <source>The file "%1" could not be read: %2.</source>
            <translation>ファイル「%1」を読み込めませんでした（%2）。</translation>
        </message>
        <message>
            <source>No temporary folder could be made for converting "%1".</source>
            <translation>「%1」を変換するための一時フォルダーを作成できませんでした。</translation>
        </message>
        <message>
            <source>Opening "%1" was cancelled.</source>
            <translation>「%1」を開く操作はキャンセルされました。</translation>
        </message>
        <message>
            <source>LibreOffice could not be started: %1.</source>
            <translation>LibreOffice を起動できませんでした（%1）。</translation>
        </message>
        <message numerus="yes">
            <source>LibreOffice did not finish converting "%1" within %n second(s) and was stopped.</source>
            <translation>
                <numerusform>LibreOffice が %n 秒以内に「%1」の変換を終えなかったため、停止しました。</numerusform>
            </translation>
        </message>
        <message>
            <source>LibreOffice stopped unexpectedly while converting "%1".</source>
            <translation>「%1」の変換中に LibreOffice が予期せず終了しました。</translation>
        </message>
        <message>
            <source>LibreOffice could not convert "%1" into text. It may not be a word-processor document, or it may be damaged.</source>
            <translation>LibreOffice で「%1」をテキストに変換できませんでした。ワープロ文書ではないか、ファイルが壊れている可能性があります。</translation>
        </message>
        <message>
            <source>LibreOffice could not convert "%1" into text (%2). It may not be a word-processor document, or it may be damaged.</source>
            <translation>LibreOffice で「%1」をテキストに変換できませんでした（%2）。ワープロ文書ではないか、ファイルが壊れている可能性があります。</translation>
        </message>
        <message>
            <source>The file "%1" could not be opened: %2.</source>
            <translation>ファイル「%1」を開けませんでした（%2）。</translation>
        </message>
        <message>
            <source>Another file is still being opened. Wait for it or cancel it first.</source>
            <translation>別のファイルを開いている途中です。完了を待つか、先にキャンセルしてください。</translation>
        </message>
        <message>
            <source>"%1" cannot be opened as a script. Scripts are .txt, .doc or .docx files (suffix all in lower or all in upper case).</source>
            <translation>「%1」は原稿として開けません。原稿として開けるのは .txt、.doc、.docx のファイルです（拡張子はすべて小文字か、すべて大文字）。</translation>
        </message>
    </context>
    <context>
        <name>RVVoiceFollower</name>
        <message>
            <source>This script is too long for follow mode, which follows scripts of up to %1 characters.</source>
            <translation>この台本は音声追従には長すぎます。音声追従は %1 文字までの台本に対応しています。</translation>
        </message>
        <message>
            <source>Follow mode needs a script with English words.</source>
            <translation>音声追従には英語の台本が必要です。</translation>
        </message>
        <message>
            <source>The speech model for this script is being built.</source>
            <translation>この台本の音声モデルを作成しています。</translation>
        </message>
        <message>
            <source>Follow mode understands English only; most of this script is in another language.</source>
            <translation>音声追従は英語のみに対応しています。この台本の大部分は別の言語です。</translation>
        </message>
    </context>
    <context>
        <name>RVRecognizer</name>
        <message>
            <source>The English speech model is not installed (Debian package pocketsphinx-en-us).</source>
            <translation>英語の音声モデルがインストールされていません (Debian パッケージ pocketsphinx-en-us)。</translation>
        </message>
        <message>
            <source>The pronouncing dictionary cannot be read.</source>
            <translation>発音辞書を読み込めません。</translation>
        </message>
        <message>
            <source>None of the script's words is in the English dictionary.</source>
            <translation>台本の単語が英語の辞書に一つもありません。</translation>
        </message>
        <message>
            <source>The speech model files cannot be written.</source>
            <translation>音声モデルのファイルを書き込めません。</translation>
        </message>
        <message>
            <source>The speech recogniser could not be started.</source>
            <translation>音声認識を開始できませんでした。</translation>
        </message>
    </context>
    <context>
        <name>RVMicrophoneSource</name>
        <message>
            <source>No microphone was found.</source>
            <translation>マイクが見つかりません。</translation>
        </message>
        <message>
            <source>The microphone "%1" cannot be opened.</source>
            <translation>マイク「%1」を開けません。</translation>
        </message>
    </context>
    <context>
        <name>RVWavFileSource</name>
        <message>
            <source>The recording "%1" cannot be read.</source>
            <translation>録音「%1」を読み込めません。</translation>
        </message>
        <message>
            <source>"%1" is not a WAV file.</source>
            <translation>「%1」は WAV ファイルではありません。</translation>
        </message>
        <message>
            <source>"%1" is not in a PCM format that can be played.</source>
            <translation>「%1」は再生できる PCM 形式ではありません。</translation>
        </message>
        <message>
            <source>The recording "%1" holds no sound.</source>
            <translation>録音「%1」には音声がありません。</translation>
        </message>
    </context>
    <context>
        <name>StyleConfig</name>
        <message>
            <source>The style was not read: %1 The default style is used.</source>
            <translation>スタイルを読み込めませんでした：%1 既定のスタイルを使います。</translation>
        </message>
    </context>
    <context>
        <name>RVRegularFile</name>
        <message>
            <source>%1 is not a regular file.</source>
            <translation>%1 は通常のファイルではありません。</translation>
        </message>
        <message>
            <source>%1 is not a regular file, so it is not used.</source>
            <translation>%1 は通常のファイルではないため、使いません。</translation>
        </message>
    </context>
    <context>
        <name>RVRemoteAccess</name>
        <message>
            <source>%1 could not be written.</source>
            <translation>%1 に書き込めませんでした。</translation>
        </message>
    </context>
    <context>
        <name>RVWebRemoteDialog</name>
        <message>
            <source>Remote page</source>
            <translation>リモートページ</translation>
        </message>
        <message>
            <source>Remote page on (a phone or tablet runs the prompter)</source>
            <translation>リモートページを有効にする（スマートフォンやタブレットで操作）</translation>
        </message>
        <message>
            <source>Address:</source>
            <translation>アドレス：</translation>
        </message>
        <message>
            <source>Pairing code:</source>
            <translation>ペアリングコード：</translation>
        </message>
        <message>
            <source>Makes a new code; every paired page has to pair again.</source>
            <translation>新しいコードを作ります。ペアリング済みのページはすべて再ペアリングが必要です。</translation>
        </message>
        <message>
            <source>New code</source>
            <translation>新しいコード</translation>
        </message>
        <message>
            <source>Scan the QR code with the phone's camera, or open the address in its browser and type the code. The phone must be on the same network.</source>
            <translation>スマートフォンのカメラで QR コードを読み取るか、ブラウザでアドレスを開いてコードを入力してください。スマートフォンは同じネットワークに接続している必要があります。</translation>
        </message>
        <message>
            <source>The remote page is off. Nothing listens on port %1.</source>
            <translation>リモートページはオフです。ポート %1 は待ち受けていません。</translation>
        </message>
        <message>
            <source>The remote page is on. Paired pages: %1.</source>
            <translation>リモートページはオンです。ペアリング済みのページ：%1。</translation>
        </message>
        <message>
            <source>Port %1 is taken by another program: the remote page could not start.</source>
            <translation>ポート %1 は別のプログラムが使用中のため、リモートページを開始できませんでした。</translation>
        </message>
        <message>
            <source>(no QR code while the page is off)</source>
            <translation>（ページがオフの間は QR コードはありません）</translation>
        </message>
    </context>
</TS>
