#pragma once

#include "models/C4dsModel.h"
#include "models/FaceRuns.h"
#include "render/CGlExtensions.h"

#include <cstdint>
#include <vector>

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
    const GLsizei stride = DRAW_VERTEX_FLOATS * sizeof(float);
    glVertexPointer(3, GL_FLOAT, stride, reinterpret_cast<const void *>(0));
    glNormalPointer(GL_FLOAT, stride, reinterpret_cast<const void *>(3 * sizeof(float)));
    glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const void *>(6 * sizeof(float)));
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

// The level's vertices written out once per face corner, in the order of its index
// list, for drawing beside per-corner lightmap coordinates. Made once per level; from
// then on the level is drawn from it (with its lightmap or without), so the indexed
// buffers are given back.
inline GLuint cornerBufferOf(CGlExtensions &gl, const C4dsLod &lod, CLodBuffers &buffers)
{
    if (buffers.corners != 0 || !gl.glGenBuffers)
        return buffers.corners;
    std::vector<float> data;
    std::size_t corners = 0;
    for (const C4dsFaceGroup &group : lod.groups)
        corners += group.faces.size() * 3;
    data.reserve(corners * DRAW_VERTEX_FLOATS);
    static const C4dsVertex none{};
    for (const C4dsFaceGroup &group : lod.groups)
        for (const C4dsFaceIndices &face : group.faces)
            for (std::uint16_t index : {face.a, face.b, face.c})
                appendDrawVertex(data, index < lod.vertices.size() ? lod.vertices[index] : none);
    buffers.corners = uploadBuffer(gl, GL_ARRAY_BUFFER, data.data(), data.size() * sizeof(float));
    releaseBuffer(gl, buffers.vertices);
    releaseBuffer(gl, buffers.indices);
    return buffers.corners;
}

// Binds what a level's face groups are drawn from; answers whether they are drawn by
// index (else from its corner buffer, which a shown lightmap needs).
inline bool bindLodArrays(CGlExtensions &gl, const C4dsLod &lod, CLodBuffers &buffers,
                          const CLodDrawing &record, int lightmapLevel)
{
    const bool lightmapped =
        lightmapLevel >= 1 && lightmapLevel <= 8 && record.lightmapTextures[lightmapLevel - 1] != 0;
    if (lightmapped) {
        gl.glClientActiveTexture(GL_TEXTURE3);
        gl.glBindBuffer(GL_ARRAY_BUFFER, record.lightmapBuffers[lightmapLevel - 1]);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 8, nullptr);
    }
    if (lightmapped || buffers.corners != 0) {
        bindInterleaved(gl, cornerBufferOf(gl, lod, buffers));
        return false;
    }
    bindInterleaved(gl, buffers.vertices);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers.indices);
    return true;
}

// Draws `count` corners of a level from corner `first` on, as bound by bindLodArrays.
inline void drawLodCorners(bool indexed, GLenum mode, GLint first, GLsizei count)
{
    if (indexed)
        glDrawElements(
            mode, count, GL_UNSIGNED_SHORT,
            reinterpret_cast<const void *>(static_cast<std::uintptr_t>(first) * sizeof(std::uint16_t)));
    else
        glDrawArrays(mode, first, count);
}

// Draws corner ranges of a level from corner `first` on, as bound by bindLodArrays: in
// one call where the driver can (the state it checks before a draw is checked once).
inline void drawLodRanges(CGlExtensions &gl, bool indexed, GLenum mode, GLint first,
                          const CCornerRange *ranges, std::size_t count)
{
    if (count == 1 || (indexed ? !gl.multiDrawElements : !gl.multiDrawArrays)) {
        for (std::size_t i = 0; i < count; ++i)
            drawLodCorners(indexed, mode, first + ranges[i].first, ranges[i].count);
        return;
    }
    thread_local std::vector<GLint> firsts;
    thread_local std::vector<GLsizei> counts;
    thread_local std::vector<const void *> offsets;
    counts.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        counts[i] = ranges[i].count;
    if (indexed) {
        offsets.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            offsets[i] = reinterpret_cast<const void *>(static_cast<std::uintptr_t>(first + ranges[i].first) *
                                                        sizeof(std::uint16_t));
        gl.multiDrawElements(mode, counts.data(), GL_UNSIGNED_SHORT, offsets.data(),
                             static_cast<GLsizei>(count));
    } else {
        firsts.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            firsts[i] = first + ranges[i].first;
        gl.multiDrawArrays(mode, firsts.data(), counts.data(), static_cast<GLsizei>(count));
    }
}

inline void releaseArrays(CGlExtensions &gl)
{
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl.glClientActiveTexture(GL_TEXTURE3);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.glClientActiveTexture(GL_TEXTURE0);
}
