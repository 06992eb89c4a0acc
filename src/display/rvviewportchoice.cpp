/*
 * Settles whether a view draws through a raster or an OpenGL viewport. The command-line option and
 * the config key write one shared preference, so whichever is applied last wins. current() returns
 * a forced preference as it is and asks for the renderer string only while the preference is Auto.
 * That string is kept for the rest of the process, so a probe program has to be set before the
 * first question.
 */
#include "rvviewportchoice.h"

#include "rvregularfile.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QSettings>

namespace RVViewportChoice {

namespace {

Kind &preferenceValue()
{
    static Kind kind = Kind::Auto;
    return kind;
}

QString &probeProgram()
{
    static QString path;
    return path;
}

} // namespace

Kind parse(const QString &text, bool *ok)
{
    const QString value = text.trimmed().toLower();
    bool known = true;
    Kind kind = Kind::Auto;
    if (value == u"raster")
        kind = Kind::Raster;
    else if (value == u"opengl")
        kind = Kind::OpenGL;
    else if (value != u"auto")
        known = false;
    // A caller that passes no ok cannot tell "auto" from an unknown word, since both return Auto.
    if (ok)
        *ok = known;
    return kind;
}

QString name(Kind kind)
{
    switch (kind) {
    case Kind::Raster:
        return QStringLiteral("raster");
    case Kind::OpenGL:
        return QStringLiteral("opengl");
    case Kind::Auto:
        break;
    }
    return QStringLiteral("auto");
}

bool isSoftwareRenderer(const QString &glRenderer)
{
    // Searched as substrings, because drivers add details around the name, as in "llvmpipe (LLVM
    // ..., 256 bits)".
    const QString r = glRenderer.toLower();
    return r.contains(u"llvmpipe") || r.contains(u"softpipe") || r.contains(u"software rasterizer")
        || r.contains(u"swrast") || r.contains(u"swiftshader");
}

Kind resolve(Kind preference, const QString &glRenderer)
{
    if (preference != Kind::Auto)
        return preference;
    // With Auto, an empty renderer gives Raster; a forced OpenGL has already returned above, even
    // where no renderer was found.
    return glRenderer.isEmpty() || isSoftwareRenderer(glRenderer) ? Kind::Raster : Kind::OpenGL;
}

QString glRenderer()
{
    static bool asked = false;
    static QString renderer;
    if (asked)
        return renderer;
    // Set before asking, so a failed probe is remembered as an empty answer and its wait of up to
    // ten seconds is not repeated.
    asked = true;
    if (probeProgram().isEmpty()) {
        renderer = glRendererHere();
        return renderer;
    }
    QProcess probe;
    probe.start(probeProgram(), { probeOption });
    // A probe that hangs or fails counts as no OpenGL: the raster viewport works everywhere.
    if (probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
        renderer = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
    else
        probe.kill();
    return renderer;
}

QString glRendererHere()
{
    QString renderer;
    // Qt needs a QGuiApplication to make a context; without one the answer stays empty.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return renderer;
    QOpenGLContext context;
    if (!context.create())
        return renderer;
    QOffscreenSurface surface;
    // The surface takes the format the context really got, since makeCurrent() needs the two to be
    // compatible.
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface))
        return renderer;
    const auto *text = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    // glGetString() may return null; the text is copied while the context is still current.
    renderer = QString::fromLatin1(text ? text : "");
    context.doneCurrent();
    return renderer;
}

void setProbeProgram(const QString &path)
{
    probeProgram() = path;
}

void setPreference(Kind kind)
{
    preferenceValue() = kind;
}

Kind preference()
{
    return preferenceValue();
}

Kind current()
{
    const Kind kind = preference();
    // Forced either way, the renderer need not be asked.
    return kind == Kind::Auto ? resolve(kind, glRenderer()) : kind;
}

bool takeOption(QStringList &arguments)
{
    bool good = true;
    const QString prefix = option + u'=';
    // The index moves on only when nothing was removed, because a removal brings the next argument
    // to the same place. From "app --viewport raster a.txt", index 1 loses two entries and then
    // holds "a.txt".
    for (qsizetype i = 0; i < arguments.size();) {
        const QString &argument = arguments.at(i);
        QString value;
        if (argument.startsWith(prefix)) {
            // Copied before the removal, as argument refers to an element of the list.
            value = argument.mid(prefix.size());
            arguments.removeAt(i);
        } else if (argument == option && i + 1 < arguments.size()) {
            value = arguments.at(i + 1);
            arguments.remove(i, 2);
        } else {
            ++i;
            continue;
        }
        // When the option is repeated, the last known value stays in force; one unknown value
        // makes the result false without undoing the others.
        bool ok = false;
        const Kind kind = parse(value, &ok);
        if (ok)
            setPreference(kind);
        else
            good = false;
    }
    return good;
}

void applyConfig(const QString &path)
{
    // Read before any window exists: a FIFO here would keep the program from ever showing one.
    // The style, read from the same file, tells the user.
    if (!RVRegularFile::check(path))
        return;
    const QSettings settings(path, QSettings::IniFormat);
    const QVariant value = settings.value(configKey);
    if (!value.isValid())
        return;
    // An unknown value leaves the earlier preference in place instead of applying the Auto that
    // parse() returns with it.
    bool ok = false;
    const Kind kind = parse(value.toString(), &ok);
    if (ok)
        setPreference(kind);
}

} // namespace RVViewportChoice
