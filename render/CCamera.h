#pragma once

#include "math/CAabb.h"
#include "math/CMatrix4.h"
#include "math/CVector3.h"

#include <string>

// A mission's free-flying camera. Angles are in degrees; the view mirrors x, so the
// camera sits at world (x, y, z) although its translation reads (x, -y, -z).
class CCamera {
public:
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float speed = 1.0f;
    float rx = 0.0f, ry = 0.0f, rz = 0.0f;
    float lookSensitivity = 1.0f;
    int lastDeltaX = 0, lastDeltaY = 0;
    int lastMouseX = 0, lastMouseY = 0;
    int dragStartX = 0, dragStartY = 0;
    bool dragging = false;
    bool forward = false, backward = false, left = false, right = false, down = false, up = false;
    CMatrix4 modelview, projection;
    double modelviewD[16] = {}, projectionD[16] = {};
    int viewport[4] = {0, 0, 0, 0};
    unsigned viewportX = 0, viewportY = 0;
    float width = 0.0f, height = 0.0f;
    float near = 0.01f, defaultNear = 0.01f, far = 1000.0f, defaultFar = 1000.0f;
    float fov = 60.0f;
    float lod = 100.0f;

    void applyView() const;
    void readBackMatrices();
    void loadView(bool withTranslation) const;
    void applyProjection() const;
    void setClipping(float newNear, float newFar, float sceneNear, float sceneFar);
    // Near and far as asked, 0 (or anything below 0.01) meaning the scene's default.
    void setRange(float newNear, float newFar);
    // Moves along the first set movement flag by step * speed; false when no flag is set.
    bool move(float step);
    void clearMovement() { forward = backward = left = right = down = up = false; }
    // The unit vector the camera looks along.
    CVector3 forwardVector() const;
    // The ray through a point of the view, (px, py) from its top left corner in a
    // view of viewWidth by viewHeight: it starts at the camera and its direction is
    // scaled so that one length of it is one unit of depth into the view, so a point
    // at t lies between the clipping planes when near <= t <= far.
    void viewRay(float px, float py, float viewWidth, float viewHeight, CVector3 &origin,
                 CVector3 &direction) const;
    // Places the camera above the box's middle and outside it, looking down at it at
    // least FRAME_PITCH degrees (its heading kept), so that the box fills about `fill`
    // of the view's height. A camera that looked up at a crossing no longer lands under
    // the street.
    void frameBox(const CAabb &box, float fill);
    // Behind and above what `world` places (a character), looking the way its +z faces
    // and a little down, as a game's camera follows its player; `size` is how tall it
    // stands (0: a character's height), so that a larger frame is seen whole.
    void placeBehind(const CMatrix4 &world, float size = 0);
    static constexpr float FRAME_PITCH = 30.0f;
};

// A camera's place as the user writes it: "X,Y,Z" or "X,Y,Z,RX,RY" (pitch and yaw in
// degrees), as the command line's --camera and the window's Go to Position take it.
struct CCameraPlace {
    float x = 0.0f, y = 0.0f, z = 0.0f, rx = 0.0f, ry = 0.0f;
    bool turned = false; // the text gave the angles too
};
// False, with `place` untouched, for anything but three or five finite numbers split by
// commas (spaces around them allowed).
bool readCameraPlace(const std::string &text, CCameraPlace &place);
// The camera's place in that form, each number to 7 significant digits.
std::string cameraPlaceText(const CCamera &camera);
// Moves the camera there (and turns it, when the place gives the angles).
void moveCamera(CCamera &camera, const CCameraPlace &place);
