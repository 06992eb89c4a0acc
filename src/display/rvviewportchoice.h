#pragma once

#include <QString>
#include <QStringList>

// Which kind of viewport the prompter views draw through. A software OpenGL renderer spends
// most of a frame on its own fixed work, so there the plain raster viewport is much faster;
// a hardware renderer may keep OpenGL. A command-line option or the config key forces either.
namespace RVViewportChoice {

enum class Kind { Auto, Raster, OpenGL };

/// The command-line option, as "--viewport=raster" or "--viewport raster".
inline const QString option = QStringLiteral("--viewport");
/// The config.ini key, in section [display].
inline const QString configKey = QStringLiteral("display/viewport");

/// "auto", "raster" or "opengl" (any case); ok is false for anything else (then Auto).
Kind parse(const QString &text, bool *ok = nullptr);
QString name(Kind kind);

/// True for Mesa's and other software renderers, named by their GL_RENDERER string.
bool isSoftwareRenderer(const QString &glRenderer);
/// What a preference comes to on a machine whose renderer is glRenderer (empty: no OpenGL).
Kind resolve(Kind preference, const QString &glRenderer);

/// GL_RENDERER of this machine's default OpenGL, asked once per process; empty without one.
/// With a probe program set, a short-lived child process asks (see setProbeProgram).
QString glRenderer();
/// GL_RENDERER asked in this process, by making a context.
QString glRendererHere();
/// A program that prints GL_RENDERER when started with probeOption. A software renderer keeps
/// tens of MiB resident once a context was made, so the program asks in a child process.
void setProbeProgram(const QString &path);
inline const QString probeOption = QStringLiteral("--print-gl-renderer");

/// The process-wide preference; set before the first view is made.
void setPreference(Kind kind);
Kind preference();
/// The viewport the next view gets: the preference resolved against this machine.
Kind current();

/// Takes the viewport option out of arguments (the rest are left) and applies it; false
/// when its value is unknown (the preference then stays).
bool takeOption(QStringList &arguments);
/// Applies the config key of the INI file at path, when it is set; a path that is not a
/// regular file is not read.
void applyConfig(const QString &path);

} // namespace RVViewportChoice
