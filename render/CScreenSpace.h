#pragma once

#include "render/GlCalls.h"

// Drawing straight in normalised device coordinates for as long as the object lives:
// both matrices pushed and set to the identity, depth test off; all restored after,
// with the modelview current.
class CScreenSpace {
public:
    CScreenSpace()
    {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
    }
    ~CScreenSpace()
    {
        glEnable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
    CScreenSpace(const CScreenSpace &) = delete;
    CScreenSpace &operator=(const CScreenSpace &) = delete;
};
