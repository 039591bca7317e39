/*
 * Lets a file write ordinary GL and GLU names while the preprocessor turns them into calls through
 * function pointers. Two name lists drive it: they are expanded here to declare the pointers, and
 * in GlCalls.cpp to define them and look them up. A pointer starts on a stub that runs
 * platform::loadGlCalls, so the first call fills the whole table and then goes on to the driver,
 * and later ones jump straight there. While no driver is loaded the stubs stay, and the next call
 * tries again. Code that must know which entry points are absent has to ask loadGlCalls, because
 * the calls themselves report nothing.
 */
#pragma once

// OpenGL 1.1 and GLU as this program calls them: through entry points fetched from the
// driver the first time any of them is called, so that no library or program of ours
// links the GL driver and the tools that draw nothing run where there is none. An entry
// point the driver lacks (or a program without a driver) does nothing and answers zero,
// as GL does without a current context. Newer functions are in CGlExtensions' table.
//
// Every file that calls GL includes this header instead of <GL/gl.h>: the calls below are
// renamed to the fetched pointers, so a call it leaves out fails to link.

#include <GL/gl.h>
#include <GL/glu.h>

#include <vector>

// A new call needs two edits: a row here and a matching rename at the end of the header. With the
// row alone, the plain name still means the driver's function and the link fails; with the rename
// alone, the compiler meets an undeclared quarlow_ name. The pointer's type is taken from the GL
// header, so the name must be declared there.
#define QUARLOW_GL_CALLS(X)                                                                                  \
    X(glBegin)                                                                                               \
    X(glBindTexture)                                                                                         \
    X(glBlendFunc)                                                                                           \
    X(glClear)                                                                                               \
    X(glClearColor)                                                                                          \
    X(glClearDepth)                                                                                          \
    X(glColor3f)                                                                                             \
    X(glColor4f)                                                                                             \
    X(glColor4fv)                                                                                            \
    X(glColorMask)                                                                                           \
    X(glColorPointer)                                                                                        \
    X(glCullFace)                                                                                            \
    X(glDeleteTextures)                                                                                      \
    X(glDepthFunc)                                                                                           \
    X(glDepthMask)                                                                                           \
    X(glDisable)                                                                                             \
    X(glDisableClientState)                                                                                  \
    X(glDrawArrays)                                                                                          \
    X(glDrawElements)                                                                                        \
    X(glDrawPixels)                                                                                          \
    X(glEnable)                                                                                              \
    X(glEnableClientState)                                                                                   \
    X(glEnd)                                                                                                 \
    X(glFinish)                                                                                              \
    X(glFrontFace)                                                                                           \
    X(glFrustum)                                                                                             \
    X(glGenTextures)                                                                                         \
    X(glGetDoublev)                                                                                          \
    X(glGetFloatv)                                                                                           \
    X(glGetIntegerv)                                                                                         \
    X(glGetString)                                                                                           \
    X(glGetTexImage)                                                                                         \
    X(glGetTexLevelParameteriv)                                                                              \
    X(glHint)                                                                                                \
    X(glIsEnabled)                                                                                           \
    X(glIsTexture)                                                                                           \
    X(glLineWidth)                                                                                           \
    X(glLoadIdentity)                                                                                        \
    X(glLoadMatrixf)                                                                                         \
    X(glMatrixMode)                                                                                          \
    X(glMultMatrixf)                                                                                         \
    X(glNormal3f)                                                                                            \
    X(glNormalPointer)                                                                                       \
    X(glPointSize)                                                                                           \
    X(glPopAttrib)                                                                                           \
    X(glPopMatrix)                                                                                           \
    X(glPushAttrib)                                                                                          \
    X(glPushMatrix)                                                                                          \
    X(glReadPixels)                                                                                          \
    X(glRotatef)                                                                                             \
    X(glScalef)                                                                                              \
    X(glShadeModel)                                                                                          \
    X(glTexCoord2f)                                                                                          \
    X(glTexCoordPointer)                                                                                     \
    X(glTexParameteri)                                                                                       \
    X(glTranslatef)                                                                                          \
    X(glVertex3f)                                                                                            \
    X(glVertexPointer)                                                                                       \
    X(glViewport)

// Kept apart from the GL names because these are looked up in libGLU, without the
// glXGetProcAddressARB fallback that the GL names get. If that library cannot be opened, these
// names are reported as not found while the GL calls still work.
#define QUARLOW_GLU_CALLS(X)                                                                                 \
    X(gluBuild2DMipmaps)                                                                                     \
    X(gluPerspective)                                                                                        \
    X(gluProject)

// decltype does not evaluate its operand, so naming the driver's function here leaves no reference
// for the linker. For glClear it yields a pointer taking a GLbitfield and returning void, named
// quarlow_glClear. extern makes it one pointer shared by the whole program, so a single fetch
// serves every file.
#define QUARLOW_GL_DECLARE_CALL(name) extern decltype(&::name) quarlow_##name;
// Must be expanded before the renames below. After them, ::glClear would read as
// ::quarlow_glClear, and the declaration would take its type from the very pointer it declares.
QUARLOW_GL_CALLS(QUARLOW_GL_DECLARE_CALL)
QUARLOW_GLU_CALLS(QUARLOW_GL_DECLARE_CALL)
#undef QUARLOW_GL_DECLARE_CALL

namespace platform {
// Fetches every entry point above from the GL driver and the GL utility library, once
// the driver is loaded (later calls return at once). Answers the names that could not
// be found (empty when everything is in place), or null while no driver is loaded:
// then no context can be current, and the calls do nothing.
const std::vector<const char *> *loadGlCalls();
} // namespace platform

// The table itself is made where the names still mean the driver's functions.
#ifndef QUARLOW_GL_CALLS_TABLE
#define glBegin quarlow_glBegin
// The renames take no parameters, so they replace the name wherever it stands as a token, not just
// in calls: &glBindTexture is the address of the pointer variable, and a member with that name
// would be renamed too.
#define glBindTexture quarlow_glBindTexture
#define glBlendFunc quarlow_glBlendFunc
// Clearing obeys the write masks, so depth stays uncleared if glDepthMask was left off, and
// likewise colour with glColorMask.
#define glClear quarlow_glClear
#define glClearColor quarlow_glClearColor
#define glClearDepth quarlow_glClearDepth
#define glColor3f quarlow_glColor3f
#define glColor4f quarlow_glColor4f
#define glColor4fv quarlow_glColor4fv
#define glColorMask quarlow_glColorMask
// For the array pointer calls, the last argument is a byte offset when a buffer is bound to
// GL_ARRAY_BUFFER. Otherwise it is client memory that must stay alive until the draw.
#define glColorPointer quarlow_glColorPointer
#define glCullFace quarlow_glCullFace
#define glDeleteTextures quarlow_glDeleteTextures
#define glDepthFunc quarlow_glDepthFunc
#define glDepthMask quarlow_glDepthMask
#define glDisable quarlow_glDisable
#define glDisableClientState quarlow_glDisableClientState
#define glDrawArrays quarlow_glDrawArrays
#define glDrawElements quarlow_glDrawElements
#define glDrawPixels quarlow_glDrawPixels
#define glEnable quarlow_glEnable
#define glEnableClientState quarlow_glEnableClientState
// Between glBegin and glEnd only per-vertex calls such as glColor3f or glVertex3f are valid; state
// changes there are GL errors.
#define glEnd quarlow_glEnd
#define glFinish quarlow_glFinish
#define glFrontFace quarlow_glFrontFace
#define glFrustum quarlow_glFrustum
// When the stub answers, the output array is not written, so names should start at zero. The same
// holds for the glGet calls that fill a caller's buffer.
#define glGenTextures quarlow_glGenTextures
#define glGetDoublev quarlow_glGetDoublev
#define glGetFloatv quarlow_glGetFloatv
#define glGetIntegerv quarlow_glGetIntegerv
// Answers null when the stub does, so check it before building a string from it.
#define glGetString quarlow_glGetString
#define glGetTexImage quarlow_glGetTexImage
#define glGetTexLevelParameteriv quarlow_glGetTexLevelParameteriv
#define glHint quarlow_glHint
// A stub's zero reads as GL_FALSE, so "disabled" and "no driver" look alike.
#define glIsEnabled quarlow_glIsEnabled
#define glIsTexture quarlow_glIsTexture
#define glLineWidth quarlow_glLineWidth
#define glLoadIdentity quarlow_glLoadIdentity
// The sixteen floats run column by column, which puts a translation at indices 12, 13 and 14. This
// call replaces the current matrix, whereas glMultMatrixf multiplies on its right, so the
// transform given last reaches the vertex first.
#define glLoadMatrixf quarlow_glLoadMatrixf
#define glMatrixMode quarlow_glMatrixMode
#define glMultMatrixf quarlow_glMultMatrixf
#define glNormal3f quarlow_glNormal3f
#define glNormalPointer quarlow_glNormalPointer
#define glPointSize quarlow_glPointSize
#define glPopAttrib quarlow_glPopAttrib
// Each matrix mode has its own stack, so the mode at the pop must be the one at the push.
#define glPopMatrix quarlow_glPopMatrix
#define glPushAttrib quarlow_glPushAttrib
#define glPushMatrix quarlow_glPushMatrix
// Neither list holds a call that changes pixel storage, so with GL's default alignment of four,
// rows are padded: three RGB byte pixels take 9 bytes, but the next row starts at byte 12.
#define glReadPixels quarlow_glReadPixels
#define glRotatef quarlow_glRotatef
#define glScalef quarlow_glScalef
#define glShadeModel quarlow_glShadeModel
#define glTexCoord2f quarlow_glTexCoord2f
#define glTexCoordPointer quarlow_glTexCoordPointer
#define glTexParameteri quarlow_glTexParameteri
#define glTranslatef quarlow_glTranslatef
#define glVertex3f quarlow_glVertex3f
#define glVertexPointer quarlow_glVertexPointer
#define glViewport quarlow_glViewport
// GLU returns zero for success, which is also the stub's answer, so the result cannot show that
// the function is absent; loadGlCalls' list can.
#define gluBuild2DMipmaps quarlow_gluBuild2DMipmaps
// Multiplies the current matrix instead of replacing it, so repeated calls accumulate unless
// glLoadIdentity comes first.
#define gluPerspective quarlow_gluPerspective
// A zero result means failure, and from the stub it also means the window coordinates were not
// written, so test it before reading them.
#define gluProject quarlow_gluProject
#endif
