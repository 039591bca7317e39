// The statistics overlay in the top right corner, the axis gizmo, and the system
// information they show.

#include "render/CRenderer.h"

#include "engine/Platform.h"
#include "engine/TextHelpers.h"
#include "engine/Version.h"
#include "render/CScreenSpace.h"
#include "render/CShaders.h"
#include "render/GlPlatform.h"

#include "render/GlCalls.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Doubles, so that dividing a byte count keeps its fraction for the two decimals shown.
const double GB = 1024.0 * 1024.0 * 1024.0;
const double MB = 1024.0 * 1024.0;
const float ADVANCE = 0.4375f; // 7 of a cell's 16 pixels

std::string glText(GLenum name)
{
    // glGetString answers null without a current context, and a std::string must not be built from
    // a null pointer.
    const GLubyte *text = glGetString(name);
    return text ? reinterpret_cast<const char *>(text) : "";
}
} // namespace

// Fills the slots that stay the same during a run; sampleMemory fills 8 to 18. statisticsLines
// reads them by the same numbers, so a renumbering has to be made in all three. The GL strings
// need a current context.
void CRenderer::collectSystemInfo()
{
    context.setInfo(0, ENGINE_VERSION);
    context.setInfo(1, glText(GL_VERSION));
    context.setInfo(2, glText(GL_SHADING_LANGUAGE_VERSION));
    context.setInfo(3, glText(GL_VENDOR));
    context.setInfo(4, glText(GL_RENDERER));
    context.setInfo(5, platform::systemVendor());
    context.setInfo(6, platform::systemProduct());
    context.setInfo(7, platform::processorName());
    context.threadCount = platform::processorThreadCount();
    const unsigned long long video = platform::videoMemoryBytes();
    // 8589934592 bytes become "8192". An empty slot is the sign for "unknown" that statisticsLines
    // turns into "n/a".
    if (video)
        formatText(context.systemInfo[19], CRenderContext::INFO_SIZE, "%.0f", video / MB);
    else
        context.systemInfo[19][0] = '\0';
    context.setInfo(20, platform::operatingSystemName());
}

void CRenderer::sampleMemory()
{
    const platform::MemoryStatus m = platform::memoryStatus();
    char(*slot)[CRenderContext::INFO_SIZE] = context.systemInfo;
    const std::size_t size = CRenderContext::INFO_SIZE;
    // The two halves are valid independently; when one cannot be read, its slots keep their
    // previous text.
    if (m.systemValid) {
        formatText(slot[8], size, "%.2f", m.totalPhys / GB);
        formatText(slot[9], size, "%.2f", m.availPhys / GB);
        formatText(slot[10], size, "%.2f", m.totalPageFile / GB);
        formatText(slot[11], size, "%.2f", m.availPageFile / GB);
        formatText(slot[12], size, "%.2f", m.totalVirtual / GB);
        formatText(slot[13], size, "%.2f", m.availVirtual / GB);
    }
    if (m.processValid) {
        formatText(slot[14], size, "%lu", m.pageFaults);
        formatText(slot[15], size, "%.2f", m.peakWorkingSet / MB);
        formatText(slot[16], size, "%.2f", m.workingSet / MB);
        formatText(slot[17], size, "%.2f", m.pageFileUsage / MB);
        formatText(slot[18], size, "%.2f", m.peakPageFileUsage / MB);
    }
}

// Builds the text without drawing it. The frame-rate line must stay at index 1, where
// drawStatistics looks for it; the two optional outputs give that line in pieces so that it can be
// drawn in two colours.
std::vector<std::string> CRenderer::statisticsLines(std::string *fpsPart, std::string *countersPart) const
{
    const CRenderContext &c = context;
    const char(*slot)[CRenderContext::INFO_SIZE] = c.systemInfo;
    char line[CRenderContext::INFO_SIZE];
    std::vector<std::string> lines;
    // Stands in when no camera is set, so the first line can still be formatted.
    const CCamera empty;
    const CCamera &cam = c.camera ? *c.camera : empty;

    formatText(
        line, sizeof(line),
        "CamPos: %.2f %.2f %.2f, CamRot: %.2f %.2f %.2f, Near: %.2f, Far: %.2f, Fov: %.2f, Res: %.0f x %.0f",
        cam.x, cam.y, cam.z, cam.rx, cam.ry, cam.rz, cam.near, cam.far, cam.fov, cam.width, cam.height);
    lines.push_back(line);

    char counters[CRenderContext::INFO_SIZE];
    formatText(counters, sizeof(counters),
               ", Tris: %u, DrawCalls: %u, Dummies: %u, AlphaSorted: %u, Glows: %u, Billboards: %u", c.tris,
               c.drawCalls, c.dummies, c.alphaSorted, c.glows, c.billboards);
    // A frame drawn on demand after a pause measures the pause, not the drawing.
    char rate[64];
    if (c.fpsIdle)
        formatText(rate, sizeof(rate), "Fps: idle");
    else
        formatText(rate, sizeof(rate), "Fps: %.2f", c.fps);
    std::string fps = rate;
    // Blanks reserve the room of the counters, so both pieces can be drawn right-aligned from the
    // same origin. With "Fps: 60.00" and 90 characters of counters the piece is 100 long: the rate
    // fills the first 10 places and the counters land exactly on the blanks.
    fps.append(std::strlen(counters), ' ');
    // Keeps the padded piece within the length a line buffer can hold beside its terminator.
    if (fps.size() > CRenderContext::INFO_SIZE - 1)
        fps.resize(CRenderContext::INFO_SIZE - 1);
    if (fpsPart)
        *fpsPart = fps;
    if (countersPart)
        *countersPart = counters;
    formatText(line, sizeof(line), "%s%s", rate, counters);
    lines.push_back(line);

    formatText(line, sizeof(line), "SceneOctree: %u/%u, CacheGroups: %u/%u, Meshes: %u/%u, Maps: %u/%u",
               c.octreeVisible, c.octreeVisited, c.cacheGroupsVisible, c.cacheGroupsVisited, c.meshesVisible,
               c.meshesTotal, c.texturesProcessed, c.texturesRegistered);
    lines.push_back(line);
    formatText(line, sizeof(line), "Orvik Engine: v%s, OpenGL: %s, GLSL: %s, %s", slot[0], slot[1], slot[2],
               slot[4]);
    lines.push_back(line);
    // Where no driver tells the video memory, say so rather than show an empty figure.
    const bool video = slot[19][0] != '\0';
    formatText(line, sizeof(line),
               "WorkingSet: %s MB, TotalPhys: %s GB, AvailPhys: %s GB, TotalVideoPhys: %s%s", slot[16],
               slot[8], slot[9], video ? slot[19] : "n/a", video ? " MB" : "");
    lines.push_back(line);
    formatText(line, sizeof(line), "%s, Threads: %lu", slot[7], c.threadCount);
    lines.push_back(line);
    // The system's vendor and model, where they are known.
    const std::string vendor = slot[5], model = slot[6];
    // The separator appears only when both are known; with one of them empty, joining the two
    // gives just the other.
    if (!vendor.empty() || !model.empty())
        lines.push_back(vendor.empty() || model.empty() ? vendor + model : vendor + ", " + model);
    lines.push_back(slot[20]);
    return lines;
}

// Draws in cells of one unit from the current origin, so the caller sets the scale and applies the
// shading first. Right-aligned text ends at the origin, otherwise it starts there. The pushed
// matrix leaves the caller's origin untouched.
void CRenderer::drawText(const char *text, bool rightAligned)
{
    const std::size_t length = std::strlen(text);
    glPushMatrix();
    if (rightAligned)
        glTranslatef(-ADVANCE * static_cast<float>(length), 0, 0);
    glBegin(GL_QUADS);
    float left = 0.0f;
    for (std::size_t i = 0; i < length; ++i, left += ADVANCE) {
        const unsigned c = static_cast<unsigned char>(text[i]);
        // The loop still advances, so a control character leaves a gap one character wide.
        if (c < 32)
            continue; // the sheet starts at the blank
        // 'A' is 65: column 1 and row (65 - 32) / 16 = 2, so u runs from 0.0625 to 0.125 and v
        // from 0.8125 up to 0.875. Rows count down from the top of the sheet while v grows
        // upwards, hence the subtraction from 1.
        const float column = static_cast<float>(c % 16), row = static_cast<float>((c - 32) / 16);
        const float uL = column / 16.0f, uR = (column + 1.0f) / 16.0f;
        const float vB = 1.0f - (row + 1.0f) / 16.0f, vT = 1.0f - row / 16.0f;
        glNormal3f(0, 0, 1);
        glTexCoord2f(uL, vT);
        // The quad is a whole cell wide though the next begins 0.4375 further on, so neighbouring
        // quads overlap and rely on blending.
        glVertex3f(left, 1, 0);
        glTexCoord2f(uR, vT);
        glVertex3f(left + 1, 1, 0);
        glTexCoord2f(uR, vB);
        glVertex3f(left + 1, 0, 0);
        glTexCoord2f(uL, vB);
        glVertex3f(left, 0, 0);
    }
    glEnd();
    glPopMatrix();
}

void CRenderer::drawEmptyHint()
{
    const int width = context.viewportWidth, height = context.viewportHeight;
    if (!systems.shaders || width <= 0 || height <= 0)
        return;
    static const char *const lines[] = {"No mission open",
                                        "Open a mission's scene2.bin with File > Open (Ctrl+O)."};
    CShadingState text;
    text.textureDif = 33;
    text.textureAlp = 34;
    text.mipmapping = 0;
    text.blend = 1;
    glViewport(0, 0, width, height);
    // Lives to the end of the function, so the matrices and the depth test come back after the
    // last line is drawn. It leaves the modelview current, which the scaling and drawText work on.
    const CScreenSpace screen;
    // One unit is one 16-pixel cell.
    glScalef(2.0f * 16.0f / static_cast<float>(width), 2.0f * 16.0f / static_cast<float>(height), 1);
    // Whole pixels from the view's corner keep the glyphs sharp.
    auto snap = [](float units, int size) {
        // The origin is the view's centre, so half the size converts to pixels from the corner and
        // back. The first line has 15 characters and starts at -3.28125 units; in a view 800 wide
        // that is pixel 347.5, floored to 347, which gives -3.3125. An odd size puts the centre
        // itself on a half pixel, which the same sum allows for.
        const float half = static_cast<float>(size) / 2.0f;
        return (std::floor(units * 16.0f + half) - half) / 16.0f;
    };
    for (std::size_t i = 0; i < 2; ++i) {
        const float length = static_cast<float>(std::strlen(lines[i])) * ADVANCE;
        glPushMatrix();
        glTranslatef(snap(-length / 2.0f, width), snap(0.25f - static_cast<float>(i) * 1.25f, height), 0);
        text.lightAmbColor = i == 0 ? CColor(1, 1, 1) : CColor(0.7f, 0.7f, 0.7f);
        // Applied again for each line, since a changed colour reaches GL only through apply.
        systems.shaders->apply(CShaders::FAMILY_ALPHA, &text);
        drawText(lines[i], false);
        glPopMatrix();
    }
}

void CRenderer::drawStatistics()
{
    if (!context.camera || !systems.shaders)
        return;
    const CCamera &camera = *context.camera;
    CShadingState text;
    text.textureDif = 33;
    text.textureAlp = 34;
    text.mipmapping = 0;
    text.blend = 1;

    const CScreenSpace screen;
    // The origin moves to the top right corner, then the scale makes one unit 16 pixels, so the
    // view is width / 16 units wide. The last shift leaves a margin of one character and puts the
    // first baseline 15 pixels below the top.
    glTranslatef(1, 1, 0);
    const float width = camera.width > 0 ? camera.width : 1.0f,
                height = camera.height > 0 ? camera.height : 1.0f;
    glScalef(2.0f * 16.0f / width, 2.0f * 16.0f / height, 1);
    glTranslatef(-ADVANCE, -0.9375f, 0);

    std::string fpsPart, countersPart;
    const std::vector<std::string> statistics = statisticsLines(&fpsPart, &countersPart);
    // A line wider than the view goes on on the next, broken after a comma, so that a
    // small window loses no part of it (the frame-rate line is drawn in two colours and
    // stays whole).
    const std::size_t fits =
        static_cast<std::size_t>(std::max(8.0f, std::floor(width / 16.0f / ADVANCE) - 2.0f));
    // At a width of 1280, 182 characters fit and two are kept as margin, so lines break beyond
    // 180; a tiny view still gets 8.
    std::vector<std::string> lines;
    std::size_t fpsLine = 1;
    for (std::size_t i = 0; i < statistics.size(); ++i) {
        // The camera line before it may have been broken into several, so the index is taken when
        // the frame-rate line is about to be added.
        if (i == 1)
            fpsLine = lines.size();
        std::string rest = statistics[i];
        while (i != 1 && rest.size() > fits) {
            // Searching back from fits - 1 keeps the piece, comma included, within the limit. A
            // line without a usable comma stays whole. The cut must be above 0, because the
            // remainder shrinks by exactly that many characters and the loop would otherwise not
            // end.
            const std::size_t cut = rest.rfind(", ", fits - 1);
            if (cut == std::string::npos || cut == 0)
                break;
            lines.push_back(rest.substr(0, cut + 1));
            rest = "  " + rest.substr(cut + 2);
        }
        lines.push_back(rest);
    }
    // The lines hang from the right edge; in a view narrower than the longest of them
    // they start at the left edge instead, so that no line loses its beginning.
    std::size_t longest = 0;
    for (const std::string &line : lines)
        longest = std::max(longest, line.size());
    const bool fromLeft = (static_cast<float>(longest) + 2.0f) * ADVANCE > width / 16.0f;
    // The origin is one character in from the right edge; this moves it to one character in from
    // the left.
    if (fromLeft)
        glTranslatef(2.0f * ADVANCE - width / 16.0f, 0, 0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == fpsLine) {
            const float fps = context.fpsIdle ? 1000.0f : context.fps;
            text.lightAmbColor = fps < 2.5f    ? CColor(1, 0, 0)
                                 : fps < 5.0f  ? CColor(1, 0.5f, 0)
                                 : fps < 10.0f ? CColor(1, 1, 0)
                                               : CColor(1, 1, 1);
            systems.shaders->apply(CShaders::FAMILY_ALPHA, &text);
            drawText(fpsPart.c_str(), !fromLeft);
            text.lightAmbColor = CColor(1, 1, 1);
            systems.shaders->apply(CShaders::FAMILY_ALPHA, &text);
            // The counters follow the frame rate: the frame-rate part ends in as many
            // blanks as the counters have characters.
            const float shift =
                fromLeft ? static_cast<float>(fpsPart.size() - countersPart.size()) * ADVANCE : 0.0f;
            // Text drawn from the left ignores the trailing blanks, so the counters are moved past
            // the rate: 10 characters make 4.375 units. Moving back afterwards keeps the next line
            // at the margin.
            glTranslatef(shift, 0, 0);
            drawText(countersPart.c_str(), !fromLeft);
            glTranslatef(-shift, 0, 0);
        } else {
            systems.shaders->apply(CShaders::FAMILY_ALPHA, &text);
            drawText(lines[i].c_str(), !fromLeft);
        }
        // Three quarters of a cell, 12 pixels, from line to line.
        glTranslatef(0, -0.75f, 0);
    }
}

void CRenderer::drawAxes()
{
    const CCamera *camera = context.camera;
    if (!camera || !systems.shaders)
        return;
    glPushMatrix();
    // Drops the camera's position but keeps the projection in force, so the gizmo stays in its
    // corner while only the rotations below turn it.
    glLoadIdentity();
    const float aspect = camera->height > 0 ? camera->width / camera->height : 1.0f;
    // One unit in front of the eye. The aspect ratio keeps it near the left edge in wide views:
    // 1600 by 900 gives about -0.98.
    glTranslatef(-0.55f * aspect, -0.545f, -1.0f);
    glRotatef(camera->rx, 1, 0, 0);
    glRotatef(camera->ry, 0, 1, 0);
    systems.shaders->apply(CShaders::FAMILY_FIXED, nullptr);
    glDisable(GL_TEXTURE_2D);
    // Without the depth test the gizmo shows over whatever was drawn before it.
    glDisable(GL_DEPTH_TEST);
    glLineWidth(1.0f);
    glBegin(GL_LINES);
    glColor3f(1, 0, 0);
    glVertex3f(0, 0, 0);
    glVertex3f(0.04f, 0, 0);
    glColor3f(0, 0, 1);
    glVertex3f(0, 0, 0);
    glVertex3f(0, 0.04f, 0);
    glColor3f(0, 1, 0);
    glVertex3f(0, 0, 0);
    glVertex3f(0, 0, -0.04f);
    glColor3f(1, 1, 1);
    // Each row is one stroke, given as two end points just beyond the tip of its arm. The third
    // arm points along negative z, so its letter lies there too, in the plane x = 0. The strokes
    // turn with the arms and do not face the viewer.
    const float letters[][6] = {
        // X
        {0.0425f, 0.003f, 0, 0.0375f, 0.013f, 0},
        {0.0375f, 0.003f, 0, 0.0425f, 0.013f, 0},
        // Y
        {0.005f, 0.035f, 0, 0.005f, 0.04f, 0},
        {0.005f, 0.04f, 0, 0.0025f, 0.045f, 0},
        {0.005f, 0.04f, 0, 0.0075f, 0.045f, 0},
        // Z
        {0, 0.003f, -0.0425f, 0, 0.003f, -0.0375f},
        {0, 0.003f, -0.0375f, 0, 0.013f, -0.0425f},
        {0, 0.013f, -0.0425f, 0, 0.013f, -0.0375f},
    };
    for (const auto &l : letters) {
        glVertex3f(l[0], l[1], l[2]);
        glVertex3f(l[3], l[4], l[5]);
    }
    glEnd();
    glEnable(GL_DEPTH_TEST);
    glPopMatrix();
}
