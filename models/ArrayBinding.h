#pragma once

#include "models/C4dsModel.h"
#include "render/CGlExtensions.h"

// GL buffers made at load, and the client-side arrays drawn from them: interleaved vertices
// (position at 0, normal at 12, texture coordinates at 24; 32 bytes each) on texture
// unit 0, and a level's lightmap coordinates on unit 3 when it has them.
inline void bindInterleaved(CGlExtensions &gl, GLuint buffer)
{
    gl.glClientActiveTexture(GL_TEXTURE0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 32, reinterpret_cast<const void *>(0));
    glNormalPointer(GL_FLOAT, 32, reinterpret_cast<const void *>(12));
    glTexCoordPointer(2, GL_FLOAT, 32, reinterpret_cast<const void *>(24));
}

inline void bindLodArrays(CGlExtensions &gl, GLuint buffer, const C4dsLodInstance &record, int lightmapLevel)
{
    if (lightmapLevel >= 1 && lightmapLevel <= 8 && record.lightmapTextures[lightmapLevel - 1] != 0) {
        gl.glClientActiveTexture(GL_TEXTURE3);
        gl.glBindBuffer(GL_ARRAY_BUFFER, record.lightmapBuffers[lightmapLevel - 1]);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 8, nullptr);
    }
    bindInterleaved(gl, buffer);
}

inline void releaseArrays(CGlExtensions &gl)
{
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glClientActiveTexture(GL_TEXTURE3);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.glClientActiveTexture(GL_TEXTURE0);
}

// A static buffer object holding the bytes; unbound afterwards.
inline GLuint uploadBuffer(CGlExtensions &gl, GLenum target, const void *data, std::size_t bytes)
{
    GLuint buffer = 0;
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(target, buffer);
    gl.glBufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
    gl.glBindBuffer(target, 0);
    return buffer;
}

// Deletes a buffer made by uploadBuffer and clears its name; nothing for name 0.
inline void releaseBuffer(CGlExtensions &gl, std::uint32_t &name)
{
    if (name && gl.glDeleteBuffers) {
        const GLuint buffer = name;
        gl.glDeleteBuffers(1, &buffer);
    }
    name = 0;
}
