# Saves a document with the password "secret" through LibreOffice's Python bridge, with the
# filter named as the fourth argument (writer8 when none: an .odt).
import subprocess, sys, time
import uno
from com.sun.star.beans import PropertyValue

def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p

source, target, work = sys.argv[1:4]
filter_name = sys.argv[4] if len(sys.argv) > 4 else 'writer8'
office = subprocess.Popen(['soffice', '-env:UserInstallation=file://%s/uno-profile' % work, '--headless',
                           '--norestore', '--accept=pipe,name=rolvanefixture;urp;'])
context = uno.getComponentContext()
resolver = context.ServiceManager.createInstanceWithContext('com.sun.star.bridge.UnoUrlResolver', context)
for attempt in range(60):
    try:
        remote = resolver.resolve('uno:pipe,name=rolvanefixture;urp;StarOffice.ComponentContext')
        break
    except Exception:
        time.sleep(1)
desktop = remote.ServiceManager.createInstanceWithContext('com.sun.star.frame.Desktop', remote)
document = desktop.loadComponentFromURL(uno.systemPathToFileUrl(source), '_blank', 0, (prop('Hidden', True),))
document.storeToURL(uno.systemPathToFileUrl(target), (prop('FilterName', filter_name), prop('Password', 'secret')))
document.close(True)
try:
    desktop.terminate()
except Exception:
    pass
office.wait(60)
