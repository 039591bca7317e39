/*
 * Turns a position and two angles in degrees into OpenGL's view and projection, and works out
 * camera moves, picking rays and placements from the same angles. The view mirrors x, so the
 * vector formulas here must keep to the signs of applyView. applyView and applyProjection set GL's
 * matrices, readBackMatrices copies them, and loadView later reloads that copy, so it gives the
 * view as last read back. The placing functions change only the camera's fields; the view must be
 * applied again before they show.
 */
#include "render/CCamera.h"

#include "render/GlCalls.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace {
const double PI = 3.141592653589793;
}

void CCamera::applyView() const
{
    // GL applies these to a point from the last to the first: mirror, shift, yaw, pitch. As x is
    // already mirrored, the shift takes +x: for a camera at x 5, a point at 5 becomes -5 + 5 = 0.
    // The extra 180 degrees make a yaw of 0 look along +z, where GL's eye looks along -z.
    glLoadIdentity();
    glRotatef(rx, 1, 0, 0);
    glRotatef(ry + 180.0f, 0, 1, 0);
    glTranslatef(x, -y, -z);
    glScalef(-1, 1, 1);
}

void CCamera::readBackMatrices()
{
    // The view must be the current modelview at this point, with no model's matrix multiplied in,
    // because loadView reuses this copy.
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview.m);
    glGetFloatv(GL_PROJECTION_MATRIX, projection.m);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelviewD);
    glGetDoublev(GL_PROJECTION_MATRIX, projectionD);
    glGetIntegerv(GL_VIEWPORT, viewport);
}

void CCamera::loadView(bool withTranslation) const
{
    CMatrix4 view = modelview;
    if (!withTranslation)
        view.m[12] = view.m[13] = view.m[14] = 0.0f;
    glLoadIdentity();
    glMultMatrixf(view.m);
}

void CCamera::applyProjection() const
{
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A height of 0 would divide by zero, so the aspect falls back to 1.
    gluPerspective(fov, height > 0.0f ? width / height : 1.0f, near, far);
    glMatrixMode(GL_MODELVIEW);
    // The modelview is left as identity, so the view has to be applied again after any change of
    // projection.
    glLoadIdentity();
}

void CCamera::setRange(float newNear, float newFar)
{
    // Values under 0.01, and NaN, select the defaults. The far plane is then kept beyond the near
    // one: near 10 with far 5 gives a far of 10.01.
    near = newNear >= 0.01f ? newNear : defaultNear;
    far = newFar >= 0.01f ? newFar : defaultFar;
    if (far < near + 0.01f)
        far = near + 0.01f;
    applyProjection();
}

void CCamera::setClipping(float newNear, float newFar, float sceneNear, float sceneFar)
{
    if (sceneNear >= 0.01f)
        defaultNear = sceneNear;
    if (sceneFar >= 0.01f) {
        defaultFar = sceneFar;
        if (defaultFar < defaultNear + 0.01f)
            defaultFar = defaultNear + 0.01f;
    }
    // The scene's defaults must be stored before this, as setRange falls back on them.
    setRange(newNear, newFar);
}

bool CCamera::move(float step)
{
    const double a = static_cast<double>(step) * speed;
    const double p = rx * PI / 180.0, t = ry * PI / 180.0;
    double dx = 0, dy = 0, dz = 0, sign = 1;
    if (forward || backward) {
        sign = forward ? 1 : -1;
        dx = std::sin(t) * std::cos(p);
        dy = -std::sin(p);
        dz = std::cos(t) * std::cos(p);
    } else if (left || right) {
        sign = left ? 1 : -1;
        dx = -std::cos(t);
        dz = std::sin(t);
    } else if (down || up) {
        sign = down ? 1 : -1;
        dx = -std::sin(t) * std::sin(p);
        dy = -std::cos(p);
        dz = -std::cos(t) * std::sin(p);
    } else {
        return false;
    }
    x += static_cast<float>(sign * dx * a);
    y += static_cast<float>(sign * dy * a);
    z += static_cast<float>(sign * dz * a);
    return true;
}

CVector3 CCamera::forwardVector() const
{
    const double p = rx * PI / 180.0, t = ry * PI / 180.0;
    return CVector3(static_cast<float>(std::sin(t) * std::cos(p)), static_cast<float>(-std::sin(p)),
                    static_cast<float>(std::cos(t) * std::cos(p)));
}

void CCamera::viewRay(float px, float py, float viewWidth, float viewHeight, CVector3 &origin,
                      CVector3 &direction) const
{
    // The point in eye space at depth 1, then back through the view's rotations and
    // its mirrored x (see applyView).
    const double aspect = height > 0.0f ? double(width) / height : 1.0;
    // Half the field of view in radians: 90 degrees give a slope of 1.
    const double slope = std::tan(fov * PI / 360.0);
    const double ndcX = viewWidth > 0.0f ? 2.0 * px / viewWidth - 1.0 : 0.0;
    // Pixel rows count downwards while eye space has y up, hence the flip. Column 400 of a view
    // 800 wide gives 0, the middle.
    const double ndcY = viewHeight > 0.0f ? 1.0 - 2.0 * py / viewHeight : 0.0;
    double ex = ndcX * slope * aspect, ey = ndcY * slope, ez = -1.0;
    // Pitch is undone first and yaw second, the reverse of how applyView acts on a point.
    const double a = -rx * PI / 180.0;
    const double y1 = ey * std::cos(a) - ez * std::sin(a), z1 = ey * std::sin(a) + ez * std::cos(a);
    ey = y1;
    ez = z1;
    const double b = -(ry + 180.0) * PI / 180.0;
    const double x2 = ex * std::cos(b) + ez * std::sin(b), z2 = -ex * std::sin(b) + ez * std::cos(b);
    origin = CVector3(x, y, z);
    // The minus undoes the mirrored x. The direction is not of unit length: it reaches depth 1, so
    // distances along it are depths. The middle of the view gives the same vector as
    // forwardVector.
    direction = CVector3(static_cast<float>(-x2), static_cast<float>(ey), static_cast<float>(z2));
}

void CCamera::frameBox(const CAabb &box, float fill)
{
    const float cx = (box.min.x + box.max.x) / 2, cy = (box.min.y + box.max.y) / 2,
                cz = (box.min.z + box.max.z) / 2;
    const float dx = box.max.x - box.min.x, dy = box.max.y - box.min.y, dz = box.max.z - box.min.z;
    const double radius = std::max(0.05, std::sqrt(double(dx) * dx + double(dy) * dy + double(dz) * dz) / 2);
    // Never less than the radius away, whatever the view's angle: outside the box.
    const double distance =
        std::max(radius * 1.5, radius / (std::tan(fov * PI / 360.0) * std::max(0.05f, fill)));
    // Must come before forwardVector, which reads the pitch. A steeper look down is kept, and so
    // is the yaw.
    rx = std::max(rx, FRAME_PITCH);
    const CVector3 f = forwardVector();
    x = static_cast<float>(cx - f.x * distance);
    y = static_cast<float>(cy - f.y * distance);
    z = static_cast<float>(cz - f.z * distance);
}

void CCamera::placeBehind(const CMatrix4 &world, float size)
{
    // A character (up to three units tall, its helper frames counted) is seen from four
    // behind and two and a half above; anything taller from farther in proportion.
    const double scale = std::isfinite(size) && size > 3.0f ? size / 3.0 : 1.0;
    const double behind = 4.0 * scale, above = 2.5 * scale, lookDown = 15.0;
    // The third column is the direction the frame's z axis points in. Its height is ignored, so a
    // tilted character is still followed level.
    double fx = world.m[8], fz = world.m[10];
    const double flat = std::sqrt(fx * fx + fz * fz);
    if (!(flat > 1e-6)) { // facing straight up or down, or no numbers: look along +z
        fx = 0;
        fz = 1;
    } else {
        fx /= flat;
        fz /= flat;
    }
    // The inverse of forwardVector's sine and cosine: a frame facing +x gives a yaw of 90.
    ry = static_cast<float>(std::atan2(fx, fz) * 180.0 / PI);
    rx = static_cast<float>(lookDown);
    x = static_cast<float>(world.m[12] - fx * behind);
    y = static_cast<float>(world.m[13] + above);
    z = static_cast<float>(world.m[14] - fz * behind);
}

bool readCameraPlace(const std::string &text, CCameraPlace &place)
{
    std::vector<float> values;
    std::size_t at = 0;
    while (true) {
        // The last field has no comma after it, so its end becomes the end of the text.
        const std::size_t end = std::min(text.find(',', at), text.size());
        std::size_t first = at, last = end;
        while (first < last && (text[first] == ' ' || text[first] == '\t'))
            ++first;
        while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t'))
            --last;
        if (first < last && text[first] == '+') { // a sign from_chars does not take
            // A second sign is refused here, as from_chars would otherwise read "+-1" as -1.
            ++first;
            if (first < last && (text[first] == '+' || text[first] == '-'))
                return false;
        }
        // from_chars reads the C form whatever the process's locale says.
        float value = 0.0f;
        const auto read = std::from_chars(text.data() + first, text.data() + last, value);
        // Refuses empty fields, as in "1,,3" or after a trailing comma, leftovers as in "1.5x",
        // and the infinities and NaN that from_chars accepts.
        if (first == last || read.ec != std::errc() || read.ptr != text.data() + last ||
            !std::isfinite(value))
            return false;
        values.push_back(value);
        if (end == text.size())
            break;
        at = end + 1;
    }
    if (values.size() != 3 && values.size() != 5)
        return false;
    // Nothing is written to place before this point, so text that is refused leaves it unchanged.
    // With three numbers its angles stay as they were.
    place.x = values[0];
    place.y = values[1];
    place.z = values[2];
    place.turned = values.size() == 5;
    if (place.turned) {
        place.rx = values[3];
        place.ry = values[4];
    }
    return true;
}

std::string cameraPlaceText(const CCamera &camera)
{
    std::string out;
    for (float v : {camera.x, camera.y, camera.z, camera.rx, camera.ry}) {
        // to_chars writes the C form whatever the process's locale says.
        char number[32];
        // Seven significant digits keep the text short, so 1234.5678 is written as 1234.568 and
        // reading it back may differ slightly.
        const auto written = std::to_chars(number, number + sizeof number, v, std::chars_format::general, 7);
        if (!out.empty())
            out += ',';
        out.append(number, written.ptr);
    }
    return out;
}

void moveCamera(CCamera &camera, const CCameraPlace &place)
{
    camera.x = place.x;
    camera.y = place.y;
    camera.z = place.z;
    // A place given without angles keeps the direction the camera already looks in.
    if (place.turned) {
        camera.rx = place.rx;
        camera.ry = place.ry;
    }
}
