#pragma once

#include "render/GlCalls.h"
#include <GL/glext.h>

// gl.h may already claim OpenGL 1.3, which hides this one typedef of glext.h.
typedef void(APIENTRYP QuarlowClientActiveTextureProc)(GLenum texture);

// Every entry point newer than OpenGL 1.1 that is fetched at run time, with what it
// needs of the context (a core version, or an extension that brings the same name), in
// the table's fixed order: X(type of the pointer, name, major, minor, extension).
#define QUARLOW_GL_ENTRY_POINTS(X)                                                                           \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture, 1, 3, nullptr)                                                \
    X(QuarlowClientActiveTextureProc, glClientActiveTexture, 1, 3, nullptr)                                  \
    X(PFNGLCREATESHADERPROC, glCreateShader, 2, 0, nullptr)                                                  \
    X(PFNGLDELETESHADERPROC, glDeleteShader, 2, 0, nullptr)                                                  \
    X(PFNGLSHADERSOURCEPROC, glShaderSource, 2, 0, nullptr)                                                  \
    X(PFNGLCOMPILESHADERPROC, glCompileShader, 2, 0, nullptr)                                                \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv, 2, 0, nullptr)                                                    \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog, 2, 0, nullptr)                                          \
    X(PFNGLATTACHSHADERPROC, glAttachShader, 2, 0, nullptr)                                                  \
    X(PFNGLDETACHSHADERPROC, glDetachShader, 2, 0, nullptr)                                                  \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram, 2, 0, nullptr)                                                \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram, 2, 0, nullptr)                                                \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram, 2, 0, nullptr)                                                    \
    X(PFNGLUSEPROGRAMPROC, glUseProgram, 2, 0, nullptr)                                                      \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation, 2, 0, nullptr)                                      \
    X(PFNGLUNIFORM1IPROC, glUniform1i, 2, 0, nullptr)                                                        \
    X(PFNGLUNIFORM2IPROC, glUniform2i, 2, 0, nullptr)                                                        \
    X(PFNGLUNIFORM3IPROC, glUniform3i, 2, 0, nullptr)                                                        \
    X(PFNGLUNIFORM4IPROC, glUniform4i, 2, 0, nullptr)                                                        \
    X(PFNGLUNIFORM1IVPROC, glUniform1iv, 2, 0, nullptr)                                                      \
    X(PFNGLUNIFORM2IVPROC, glUniform2iv, 2, 0, nullptr)                                                      \
    X(PFNGLUNIFORM3IVPROC, glUniform3iv, 2, 0, nullptr)                                                      \
    X(PFNGLUNIFORM4IVPROC, glUniform4iv, 2, 0, nullptr)                                                      \
    X(PFNGLUNIFORM1FPROC, glUniform1f, 2, 0, nullptr)                                                        \
    X(PFNGLUNIFORM2FPROC, glUniform2f, 2, 0, nullptr)                                                        \
    X(PFNGLUNIFORM3FPROC, glUniform3f, 2, 0, nullptr)                                                        \
    X(PFNGLUNIFORM4FPROC, glUniform4f, 2, 0, nullptr)                                                        \
    X(PFNGLUNIFORM1FVPROC, glUniform1fv, 2, 0, nullptr)                                                      \
    X(PFNGLUNIFORM2FVPROC, glUniform2fv, 2, 0, nullptr)                                                      \
    X(PFNGLUNIFORM3FVPROC, glUniform3fv, 2, 0, nullptr)                                                      \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv, 2, 0, nullptr)                                                      \
    X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv, 2, 0, nullptr)                                          \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv, 2, 0, nullptr)                                          \
    X(PFNGLGENBUFFERSPROC, glGenBuffers, 1, 5, nullptr)                                                      \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers, 1, 5, nullptr)                                                \
    X(PFNGLBINDBUFFERPROC, glBindBuffer, 1, 5, nullptr)                                                      \
    X(PFNGLBUFFERDATAPROC, glBufferData, 1, 5, nullptr)                                                      \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers, 3, 0, "GL_ARB_framebuffer_object")                        \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer, 3, 0, "GL_ARB_framebuffer_object")                        \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers, 3, 0, "GL_ARB_framebuffer_object")                      \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer, 3, 0, "GL_ARB_framebuffer_object")                      \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage, 3, 0, "GL_ARB_framebuffer_object")                \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer, 3, 0, "GL_ARB_framebuffer_object")        \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D, 3, 0, "GL_ARB_framebuffer_object")              \
    X(PFNGLDRAWBUFFERSPROC, glDrawBuffers, 2, 0, nullptr)                                                    \
    X(PFNGLWINDOWPOS2FPROC, glWindowPos2f, 1, 4, nullptr)

// Entry points taken when the context has them and not counted as missing when it has
// not (without them, ranges are drawn one by one and occlusion is left to the depth
// test): X(type of the pointer, member, name, major, minor, extension).
#define QUARLOW_GL_OPTIONAL_ENTRY_POINTS(X)                                                                  \
    X(PFNGLMULTIDRAWARRAYSPROC, multiDrawArrays, glMultiDrawArrays, 1, 4, nullptr)                           \
    X(PFNGLMULTIDRAWELEMENTSPROC, multiDrawElements, glMultiDrawElements, 1, 4, nullptr)                     \
    X(PFNGLGENQUERIESPROC, genQueries, glGenQueries, 1, 5, nullptr)                                          \
    X(PFNGLDELETEQUERIESPROC, deleteQueries, glDeleteQueries, 1, 5, nullptr)                                 \
    X(PFNGLBEGINQUERYPROC, beginQuery, glBeginQuery, 1, 5, nullptr)                                          \
    X(PFNGLENDQUERYPROC, endQuery, glEndQuery, 1, 5, nullptr)                                                \
    X(PFNGLGETQUERYOBJECTUIVPROC, getQueryObjectuiv, glGetQueryObjectuiv, 1, 5, nullptr)
