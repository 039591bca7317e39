// quarlow-cli: checks and describes game files with the viewer's own engine code.

#include "app/cli/Bench.h"
#include "app/cli/DataFiles.h"
#include "app/cli/MissionInfo.h"
#include "app/cli/ModelInfo.h"
#include "app/cli/NavigationInfo.h"
#include "app/core/CHeadlessEngine.h"
#include "app/core/SettingsLocation.h"
#include "app/core/gltf/CGltfExport.h"
#include "engine/CFilesystem.h"
#include "engine/CIni.h"
#include "engine/FileNames.h"
#include "engine/Platform.h"
#include "engine/SafeWrite.h"
#include "engine/TextHelpers.h"
#include "formats/MissionLogic.h"
#include "models/C5dsAnimation.h"
#include "scene/MissionPicking.h"
#include "scene/Selection.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char USAGE[] =
    "Usage: quarlow-cli COMMAND [--data DIR] FILE...\n"
    "\n"
    "Commands:\n"
    "  check FILE...    read 4DS models, BMP textures, 5DS animations, missions\n"
    "                   (scene2.bin) and their check.bin, road.bin, tree.klz, effects.bin\n"
    "                   and text databases (tables/textdb_XX.def) as the\n"
    "                   viewer does and print every message the engine logs; exit 1 if\n"
    "                   any file failed. Everything but the GL steps (buffer and texture\n"
    "                   uploads, shader compiles) is done, so no display is needed. A\n"
    "                   quoted pattern ('models/*.4ds') stands for the files the data\n"
    "                   folder serves that match it, loose or archived, for every command\n"
    "  info FILE        print the structure of a model or a mission as JSON (no display\n"
    "                   needed), a mission's actors, scripts, sounds and effects counted\n"
    "                   by kind; of a mission's check.bin, road.bin or tree.klz its counts\n"
    "                   by kind and the readings used; of an effects.bin or a text\n"
    "                   database its entries (--records: every record)\n"
    "  bench SCENE2.BIN measure a mission's load, textures, frames and memory as JSON\n"
    "                   (--frames N, --reopen N, --size WxH, --set; --culled-only: the\n"
    "                   walk with view culling alone)\n"
    "  list [PATTERN...] every file the data folder serves, loose or from its archives\n"
    "                   (A2.dta and the like): path, size, source; --json for JSON\n"
    "  extract [PATTERN...] -o OUTDIR\n"
    "                   write those files (all when no pattern) under OUTDIR\n"
    "  render -o OUT.png FILE\n"
    "                   draw one frame of the model at the world origin, or of the\n"
    "                   mission, into a PNG and print the frame's statistics as JSON\n"
    "  export -o OUT.glb|OUT.gltf FILE\n"
    "                   write a 4DS model or a mission (scene2.bin) as glTF 2.0: .glb one\n"
    "                   binary file, .gltf JSON with a .bin and PNGs beside it (--lods\n"
    "                   all|first, --no-textures, --hidden, --navigation: a mission's\n"
    "                   check.bin, road.bin and tree.klz as lines; --merge: a mission's\n"
    "                   placed static models joined by the 64-unit square of the ground\n"
    "                   they stand in, each scene object's model shared by its\n"
    "                   placements, for Blender; --anim A.5ds: a model's animation, any\n"
    "                   number; no display needed). A file the export reads, a link and\n"
    "                   a file no export wrote are never written over (--force: the last)\n"
    "  pick --at X,Y SCENE2.BIN\n"
    "                   name what the mission's frame (as render draws it with the same\n"
    "                   --size, --camera and --set) shows at the pixel X,Y (from the top\n"
    "                   left) as one JSON line; --at may be repeated\n"
    "\n"
    "Options:\n"
    "  --data DIR       the game data folder (default: the current folder)\n"
    "  --size WxH       picture size for render and pick (default 800x600)\n"
    "  --camera X,Y,Z,RX,RY\n"
    "                   camera position and pitch, yaw in degrees (default: the whole model)\n"
    "  --set Section/Key=Value\n"
    "                   a renderer setting for the frame (may be repeated); for every\n"
    "                   command, Archives/A2=K1 K2 gives an archive's keys. The keys of\n"
    "                   the viewer's settings.ini ([Archives]) are read too\n"
    "  --ambient R,G,B  ambient light of the model for render (default 1,1,1)\n"
    "  --no-overlay     leave the statistics text and the axes out of the picture\n"
    "  -o OUT.png       where render writes the picture\n"
    "  --anim A.5ds     info and render: pose the model with the animation (once);\n"
    "                   export: add it as a glTF animation (any number)\n"
    "  --time SECONDS   the moment of --anim, or of a mission's own animations in render\n"
    "  --records        info: every record of a check.bin, road.bin or tree.klz, every\n"
    "                   actor, global script and sound of a mission, every effect and text\n"
    "  --merge          export: a mission's placed static models joined by the square of\n"
    "                   the ground they stand in (refused past 16,777,216 vertices)\n"
    "  --navigation     export: a mission's check.bin, road.bin and tree.klz as lines\n"
    "  --force          export: replace the .glb or .gltf named although no export wrote it\n"
    "  --strict         check exits 1 also when any ERROR or WARNING line was logged\n"
    "  -h, --help       show this text\n";

// Filled by countErrors and read by check for --strict. They cover the whole run and are not reset
// between files.
int errorLines = 0, warningLines = 0;
// The first ERROR line of a load, for the "error" of info's answer.
std::string firstError;

// The log's callback, set in main once the engine has started, so start-up lines are not counted.
// rfind with position 0 tests only the beginning of the message. "ERROR: " has seven characters,
// so "ERROR: No such map" is kept as "No such map"; later errors leave firstError as it is, since
// the first one is usually nearest to the cause.
void countErrors(std::string message)
{
    if (message.rfind("ERROR:", 0) == 0) {
        ++errorLines;
        if (firstError.empty())
            firstError = message.substr(7);
    } else if (message.rfind("WARNING:", 0) == 0) {
        ++warningLines;
    }
}

// The part after the last dot, in lower case: "old.Tree.4DS" gives "4ds". A name without a dot
// gives an empty string, which matches none of the known kinds.
std::string lowerSuffix(const std::string &path)
{
    return QFileInfo(QString::fromLocal8Bit(path.c_str())).suffix().toLower().toStdString();
}

// GL needs an X server. Without a display, run again under a virtual one.
void reexecUnderXvfb(int argc, char **argv)
{
    // QUARLOW_CLI_XVFB is set just before the restart, so the second run returns here and does not
    // start itself again, even if it too finds no display.
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QUARLOW_CLI_XVFB"))
        return;
    ::setenv("QUARLOW_CLI_XVFB", "1", 1);
    // Builds the new command line: xvfb-run with its options, then the whole original one
    // including the program's name.
    std::vector<char *> args;
    // Arrays and not literals, because execvp takes pointers to char that is not const.
    static char xvfb[] = "xvfb-run", automatic[] = "-a", screen[] = "-s",
                size[] = "-screen 0 640x480x24 -noreset";
    args.insert(args.end(), {xvfb, automatic, screen, size});
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    // execvp finds the end of the list by this null pointer. When the call succeeds it does not
    // return, so whatever follows runs only when xvfb-run could not be started.
    args.push_back(nullptr);
    ::execvp(xvfb, args.data());
    // No xvfb-run: carry on and let the context creation report the failure.
}

// The bytes of the command-line argument that Qt read as `text`. Qt decodes arguments
// with the locale's encoding, which loses the bytes of a file name that is not valid in
// it; the argument itself still has them.
std::string argumentBytes(const QString &text, int argc, char **argv)
{
    // Each argument is decoded the way Qt does it and compared with the text. An option written as
    // "--data=DIR" does not equal "DIR" as a whole, so its value takes the path after the loop and
    // is encoded again.
    for (int i = 1; i < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]) == text)
            return argv[i];
    return QFile::encodeName(text).toStdString();
}

// Decides by the file name alone, in any case, without opening the file: "SCENE2.BIN" is a
// mission, "scene2.bin.bak" is not.
bool isMission(const std::string &path)
{
    QString name = QFileInfo(QString::fromLocal8Bit(path.c_str())).fileName().toLower();
    return name == QLatin1String("scene2.bin");
}

// A file named on the command line: as given when it is there, otherwise (relative)
// the same name in the data folder, where the file service also looks in any case and
// in the archives. A name found nowhere is said with where it was looked for.
std::string locate(CHeadlessEngine &engine, const std::string &file, const std::string &gamePath)
{
    // The name as given is tried first, so a file in the current folder wins over one of the same
    // name in the data folder.
    struct stat facts;
    if (::stat(file.c_str(), &facts) == 0)
        return file;
    // Only a relative name is tried under the data folder; an absolute one is kept as it stands.
    const bool relative = !file.empty() && file[0] != '/';
    const std::string path = relative ? gamePath + "/" + file : file;
    if (::stat(path.c_str(), &facts) == 0)
        return path;
    // Opened only to learn whether the file service can find it; the bytes are dropped here and
    // the command opens the file again.
    const CFilesystem::CFileAhead opened = engine.filesystem.openAhead(path, OPEN_READ);
    // A refusal has a reason of its own, so "not found" is logged only when nothing was refused.
    if (!opened.bytes && engine.filesystem.lastRefusal.empty()) {
        const std::string here =
            QFile::encodeName(QFileInfo(QFile::decodeName(file.c_str())).absoluteFilePath()).toStdString();
        std::string where = engine.filesystem.lookedFor(path);
        // The current folder is named as a second place only when it differs from the data
        // folder's path; otherwise the message would give the same place twice.
        if (relative && !CFilesystem::sameFolder(here, path))
            where = "\"" + here + "\" and " + where;
        engine.log.print("ERROR: File not found: \"" + file + "\": looked for " + where + "!");
    }
    // Returned even when nothing was found, so the command still runs on that name and reports the
    // failure in its result and exit code.
    return path;
}

// A navigation file through the file service (loose or archived): its JSON, its lines
// logged. False when it could not be opened or read.
bool readNavigation(CHeadlessEngine &engine, const std::string &file, bool records, QJsonObject &json)
{
    const CFilesystem::CFileAhead opened = engine.filesystem.openAhead(file, OPEN_READ);
    for (const std::string &line : opened.messages)
        engine.log.print(line);
    const std::string name = fileNameOf(file);
    if (!opened.bytes) {
        engine.log.print("ERROR: Unable to load: \"" + printableName(shownPath(file)) + "\"!");
        json["file"] = QString::fromLocal8Bit(name.c_str());
        json["error"] = QString::fromLocal8Bit(firstError.c_str());
        return false;
    }
    const std::vector<unsigned char> bytes(opened.bytes->data(), opened.bytes->data() + opened.bytes->size());
    std::vector<std::string> messages;
    const bool read = navigationInfo(navigationKind(file), bytes, name, records, json, messages);
    for (const std::string &line : messages)
        engine.log.print(line);
    if (!read && !messages.empty())
        json["error"] = QString::fromLocal8Bit(messages.back().c_str()); // the refusal comes last
    return read;
}

// effects.bin or a text database (tables/textdb_XX.def), or empty for another file.
std::string logicKind(const std::string &file)
{
    const std::string name = asciiLower(fileNameOf(file));
    if (name == "effects.bin")
        return "effects";
    if (name.size() > 11 && name.compare(0, 7, "textdb_") == 0 && lowerSuffix(name) == "def")
        return "texts";
    return std::string();
}

// One of those through the file service: its JSON, its lines logged. False when it could
// not be opened or read.
bool readLogicFile(CHeadlessEngine &engine, const std::string &file, bool records, QJsonObject &json)
{
    const CFilesystem::CFileAhead opened = engine.filesystem.openAhead(file, OPEN_READ);
    for (const std::string &line : opened.messages)
        engine.log.print(line);
    const std::string name = fileNameOf(file);
    json["file"] = QString::fromLocal8Bit(name.c_str());
    if (!opened.bytes) {
        engine.log.print("ERROR: Unable to load: \"" + printableName(shownPath(file)) + "\"!");
        json["error"] = QString::fromLocal8Bit(firstError.c_str());
        return false;
    }
    const unsigned char *data = reinterpret_cast<const unsigned char *>(opened.bytes->data());
    const std::size_t size = opened.bytes->size();
    std::vector<std::string> lines;
    bool read = false;
    if (logicKind(file) == "effects") {
        CEffects effects;
        read = effects.read(data, size, shownPath(file), lines);
        if (read)
            json = effectsInfo(effects, records);
    } else {
        const std::string language = name.substr(7, name.size() - 11);
        CTextDatabase texts;
        read = texts.read(data, size, shownPath(file), codePageOfLanguage(language), lines);
        if (read) {
            json = textDatabaseInfo(texts, records);
            json["language"] = QString::fromStdString(language);
        }
    }
    json["file"] = QString::fromLocal8Bit(name.c_str());
    bool damaged = false;
    for (const std::string &line : lines) {
        engine.log.print(line);
        damaged = damaged || line.rfind("ERROR: ", 0) == 0;
    }
    if (!read)
        json["error"] = QString::fromStdString(lines.empty() ? std::string() : lines.front());
    return read && !damaged;
}

// A name with "*" or "?" that is no file here is a pattern (quoted, so the shell left
// it alone): it stands for every file the data folder serves that matches it, loose or
// archived, in any case, as list matches. A pattern that matches nothing is said.
std::vector<std::string> expandPatterns(CHeadlessEngine &engine, const std::vector<std::string> &names,
                                        const std::string &gamePath, bool &allMatched)
{
    // Names keep their order and the files of a pattern take its place. Nothing is removed, so a
    // file that matches two patterns is handled twice.
    std::vector<std::string> out;
    for (const std::string &name : names) {
        struct stat facts;
        // A file that really has "*" or "?" in its name is taken as itself, because the test for
        // its existence comes before it is treated as a pattern.
        if (name.find_first_of("*?") == std::string::npos || ::stat(name.c_str(), &facts) == 0) {
            out.push_back(name);
            continue;
        }
        std::string pattern = name;
        const std::string prefix = gamePath + "/";
        if (pattern.compare(0, prefix.size(), prefix) == 0)
            pattern.erase(0, prefix.size());
        const std::vector<CServedFile> served = matchingFiles(engine.filesystem, gamePath, {pattern});
        if (served.empty()) {
            engine.log.print("ERROR: No file of the game data folder matches: \"" + printableName(name) +
                             "\"!");
            // Only ever set to false here, so the caller has to start it at true. The loop goes
            // on, and the other names are still used.
            allMatched = false;
        }
        // The data folder goes back in front, since the served paths are relative to it.
        for (const CServedFile &file : served)
            out.push_back(prefix + file.path);
    }
    return out;
}

int check(CHeadlessEngine &engine, const std::vector<std::string> &files, bool strict)
{
    bool allLoaded = true;
    std::vector<C4dsModelInstance> instances(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string &file = files[i];
        const std::string suffix = lowerSuffix(file);
        if (suffix == "4ds") {
            allLoaded = engine.loadModel(file, instances[i]) == MODEL_OK && allLoaded;
            engine.loadAllTextures();
        } else if (isMission(file)) {
            allLoaded = engine.missions.load(file, OPEN_READ) == MISSION_LOADED && allLoaded;
            engine.loadAllTextures();
        } else if (!navigationKind(file).empty()) {
            QJsonObject ignored;
            allLoaded = readNavigation(engine, file, false, ignored) && allLoaded;
        } else if (!logicKind(file).empty()) {
            QJsonObject ignored;
            allLoaded = readLogicFile(engine, file, false, ignored) && allLoaded;
        } else if (suffix == "5ds") {
            allLoaded = engine.models.loadAnimation(file, OPEN_READ) && allLoaded;
        } else if (suffix == "bmp") {
            const int index = engine.maps.addMap(file, file, OPEN_READ);
            engine.loadAllTextures();
            const CMapEntry &entry = engine.maps.maps[index];
            allLoaded = entry.width > 0 && !entry.failed && allLoaded;
        } else {
            engine.log.print("ERROR: Unknown kind of file: \"" + fileNameOf(file) + "\"!");
            allLoaded = false;
        }
    }
    engine.log.endLine();
    return allLoaded && !(strict && errorLines + warningLines > 0) ? 0 : 1;
}

// The animation of --anim on a model: the pose at `seconds` and the tracks that drive
// none of its frames. False (its lines logged) when the animation cannot be read.
bool describePose(CHeadlessEngine &engine, const C4dsModel &model, const std::string &animation,
                  double seconds, QJsonObject &json)
{
    // The model has to be loaded already, since binding matches the animation's tracks with its
    // meshes. Nothing is added to json when the animation cannot be read.
    const C5dsAnimation *a = engine.models.loadAnimation(animation, OPEN_READ);
    if (!a)
        return false;
    const CAnimationBinding binding = bindAnimation(*a, model);
    engine.models.reportUnmatched(animation, model, binding);
    // Seconds become milliseconds before the frame is looked up: 1.5 is passed as 1500.
    json["pose"] = poseInfo(model, poseAt(*a, binding, model, animationFrameAt(*a, float(seconds * 1000))));
    QJsonArray unmatched;
    for (const std::string &name : binding.unmatched)
        unmatched.append(QString::fromLocal8Bit(name.c_str()));
    // Written even when empty, so an empty list tells that every track found its frame.
    json["unmatched"] = unmatched;
    return true;
}

// Writes the bytes with their length and flushes at once, so the result is out before later
// messages on standard error.
void printJson(const QJsonObject &json)
{
    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Indented);
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
    std::fflush(stdout);
}

int info(CHeadlessEngine &engine, const std::string &file, const std::string &animation, double seconds,
         bool records)
{
    if (!navigationKind(file).empty()) {
        QJsonObject json;
        const bool read = readNavigation(engine, file, records, json);
        engine.log.endLine();
        printJson(json);
        return read ? 0 : 1;
    }
    if (!logicKind(file).empty()) {
        QJsonObject json;
        const bool read = readLogicFile(engine, file, records, json);
        engine.log.endLine();
        printJson(json);
        return read ? 0 : 1;
    }
    if (lowerSuffix(file) == "5ds") {
        const C5dsAnimation *a = engine.models.loadAnimation(file, OPEN_READ);
        printJson(a ? animationInfo(file, *a)
                    : QJsonObject{{"file", QString::fromLocal8Bit(fileNameOf(file).c_str())},
                                  {"error", QString::fromLocal8Bit(firstError.c_str())}});
        return a ? 0 : 1;
    }
    if (isMission(file)) {
        const int state = engine.missions.load(file, OPEN_READ);
        engine.loadAllTextures();
        const QJsonObject json = missionInfo(*engine.missions.active, engine.models, records);
        const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Indented);
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
        std::fflush(stdout);
        return state == MISSION_LOADED ? 0 : 1;
    }
    C4dsModelInstance instance;
    const int result = engine.loadModel(file, instance);
    engine.loadAllTextures();
    const C4dsModel &model = engine.models.models[instance.modelIndex];
    QJsonObject json = modelInfo(file, model, instance);
    bool posed = true;
    if (result == MODEL_OK && !animation.empty())
        posed = describePose(engine, model, animation, seconds, json);
    if (result != MODEL_OK || !posed)
        json["error"] = QString::fromLocal8Bit(firstError.empty() ? "The model could not be loaded."
                                                                  : firstError.c_str());
    printJson(json);
    return result == MODEL_OK && posed ? 0 : 1;
}

// "WxH", each side 1 to 8192.
bool pictureSize(const QString &text, int &width, int &height)
{
    // "800x600" gives two parts, while "800" and "800x600x2" are turned down by the count. value()
    // answers with an empty string for a missing part, which toInt refuses. Width and height are
    // overwritten even when the result is false, so a caller must not go on with them.
    const QStringList wh = text.split('x');
    bool okW = false, okH = false;
    width = wh.value(0).toInt(&okW);
    height = wh.value(1).toInt(&okH);
    return wh.size() == 2 && okW && okH && width > 0 && height > 0 && width <= 8192 && height <= 8192;
}

// "a,b,c" into exactly `count` numbers.
bool numbers(const QString &text, int count, std::vector<float> &out)
{
    // The count is checked before out is touched. After a bad number out holds the ones read so
    // far, so its size shows the caller whether it can be used. Spaces around the parts are
    // allowed: "1, 2, 3" is three numbers.
    const QStringList parts = text.split(',');
    if (parts.size() != count)
        return false;
    out.clear();
    for (const QString &part : parts) {
        bool ok = false;
        out.push_back(part.trimmed().toFloat(&ok));
        if (!ok || !std::isfinite(out.back())) // "nan" and "inf" read as numbers
            return false;
    }
    return true;
}

struct RenderOptions {
    int width = 800, height = 600;
    bool hasCamera = false;
    CCameraPlace camera; // --camera X,Y,Z,RX,RY
    std::vector<float> ambient{1, 1, 1};
    QStringList settings;
    QString output;
    bool overlay = true;
    std::vector<std::vector<float>> pixels; // pick: the points asked about
    double seconds = 0;                     // --time: the moment of the animations
    std::string animation;                  // --anim: the model's animation
    // What the picture must never replace: the files read and the game data folders.
    std::vector<std::string> inputs, readOnlyFolders;
};

int writeFrame(const CPicture &picture, const CFrameStatistics &s, const RenderOptions &options, bool mission)
{
    // Through a temporary name beside it, renamed once whole: a link at the name is
    // refused, not followed, and a failure leaves no partial picture.
    const std::vector<std::uint8_t> png = pngOf(picture);
    const QFileInfo target(options.output);
    const std::string refusal = safewrite::refusalToWrite(QFile::encodeName(options.output).toStdString(),
                                                          options.inputs, options.readOnlyFolders, "render");
    if (!refusal.empty()) {
        std::fprintf(stderr, "quarlow-cli: %s\n", printableName(refusal).c_str());
        return 1;
    }
    std::string why = png.empty() ? std::string("the picture could not be encoded") : std::string();
    const int folder =
        why.empty() ? safewrite::openFolder(QFile::encodeName(target.path()).toStdString(), false, why) : -1;
    bool written = false;
    if (folder >= 0) {
        safewrite::CPendingFile file;
        written = file.begin(folder, QFile::encodeName(target.fileName()).toStdString(), why) &&
                  file.write(png.data(), png.size(), why) && file.finish(why) && file.install(why);
        ::close(folder);
    }
    if (!written) {
        std::fprintf(stderr, "quarlow-cli: cannot write %s: %s\n",
                     printableName(QFile::encodeName(options.output).toStdString()).c_str(), why.c_str());
        return 1;
    }
    QJsonObject json{{"tris", double(s.tris)},
                     {"drawCalls", double(s.drawCalls)},
                     {"dummies", double(s.dummies)},
                     {"alphaSorted", double(s.alphaSorted)},
                     {"glows", double(s.glows)},
                     {"billboards", double(s.billboards)},
                     {"meshesVisible", double(s.meshesVisible)},
                     {"meshesTotal", double(s.meshesTotal)}};
    if (mission) {
        json["octreeVisible"] = double(s.octreeVisible);
        json["octreeVisited"] = double(s.octreeVisited);
        json["cacheGroupsVisible"] = double(s.cacheGroupsVisible);
        json["cacheGroupsVisited"] = double(s.cacheGroupsVisited);
    }
    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact) + "\n";
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
    std::fflush(stdout);
    return 0;
}

// Loads the mission and places its camera as the options say; answers its state.
int loadMissionForFrame(CHeadlessEngine &engine, const std::string &file, const RenderOptions &options)
{
    // The returned state is only reported: the camera is placed and the caller draws its frame
    // whether or not the mission loaded completely.
    const int state = engine.missions.load(file, OPEN_READ);
    engine.loadAllTextures();
    CMission &mission = *engine.missions.active;
    CCamera &camera = mission.camera;
    if (options.hasCamera) {
        moveCamera(camera, options.camera);
    } else {
        // The scene model's bounds, or without one the objects' bounds, in view.
        CAabb box = mission.sceneModel.bounds;
        // The scene model's box is used only if there is such a model, it loaded, and its box was
        // filled in. Zero in min.w is taken as the mark of a box that was not.
        if (mission.sceneModel.modelIndex < 0 ||
            engine.models.models[mission.sceneModel.modelIndex].result != MODEL_OK || box.min.w == 0.0f) {
            std::vector<CVector3> corners;
            // Each object gives its two opposite corners, which is enough to enclose its box.
            // Objects whose box was not filled in are skipped, as they would pull the view towards
            // values that mean nothing.
            for (const CSceneObject &o : mission.scene.objects) {
                if (o.instance.bounds.min.w == 0.0f)
                    continue;
                corners.push_back(o.instance.bounds.min);
                corners.push_back(o.instance.bounds.max);
            }
            // A cube from -1 to 1 is the starting value, set before the corners are handed over,
            // since the list of corners can be empty.
            box = CAabb(CVector3(-1, -1, -1), CVector3(1, 1, 1));
            CAabb::fromPoints(corners, box);
        }
        // Read before frame is called, because frame sets the camera's planes for the box. If the
        // mission sees 400 units far and the box needs 250, the far plane stays at 400.
        const float nearWas = camera.defaultNear, farWas = camera.defaultFar;
        CHeadlessEngine::frame(camera, box);
        // The mission's own view distance stays when it reaches further.
        camera.defaultFar = camera.far = std::max(camera.far, farWas);
        (void)nearWas;
    }
    return state;
}

int renderMission(CHeadlessEngine &engine, const std::string &file, const RenderOptions &options)
{
    const int state = loadMissionForFrame(engine, file, options);
    // The animations stand where they are at --time (0 without it), whenever this runs.
    const std::uint32_t ms = static_cast<std::uint32_t>(options.seconds * 1000 + 0.5);
    // The lambda holds its own copy of ms, since it stays in the engine after this function has
    // returned. Adding 0.5 rounds to the nearest millisecond: 1.2346 seconds gives 1235. The limit
    // on --time, below 1e6 seconds, keeps the value under 1e9, which fits 32 bits.
    engine.missions.animationTime = [ms](const CMission &) { return ms; };
    CFrameStatistics s;
    const CPicture image = engine.renderMission(options.width, options.height, &s, options.overlay);
    engine.log.endLine(); // a failure to write is a line of its own
    // The picture is written before the state is looked at, so a mission that loaded only in part
    // still gives a picture, with exit code 1.
    if (writeFrame(image, s, options, true) != 0)
        return 1;
    return state == MISSION_LOADED ? 0 : 1;
}

// Puts the assignments into the engine's settings and lets the renderer read them again. They have
// to be well formed, which the option checks see to before this is called.
void applySettings(CHeadlessEngine &engine, const RenderOptions &options)
{
    for (const QString &assignment : options.settings) {
        // Both are the first of their kind, so a value may itself contain "=". In
        // "RendererCategory/Animate=0" they are at 16 and 24, which leaves 24 - 16 - 1 = 7
        // characters for the key "Animate".
        const int slash = assignment.indexOf('/'), equals = assignment.indexOf('=');
        engine.settings.setValue(assignment.left(slash).toLocal8Bit().toStdString(),
                                 assignment.mid(slash + 1, equals - slash - 1).toLocal8Bit().toStdString(),
                                 assignment.mid(equals + 1).toLocal8Bit().toStdString());
    }
    // Has to follow the loop: the renderer takes its values from the settings in this call.
    engine.renderer.loadSettings();
}

// Describes one hit. The switch sets the kind, the model's name and the instance that was hit; the
// instance then leads to the mesh. Values that do not apply stay null or empty, so the keys are
// the same for most kinds and only navigation records have "record" besides.
QJsonObject hitJson(const CMission &mission, const CModels &models, const CMissionHit &hit)
{
    const CSelection &t = hit.target;
    QJsonObject out{{"hit", true}};
    out["name"] = QString::fromStdString(selectionName(mission, models, t));
    // Stays null for navigation records and cache items. For an object it is the object's type and
    // for the scene model the type of the mesh that was hit.
    QJsonValue type = QJsonValue::Null;
    std::string model, mesh;
    const C4dsModelInstance *instance = nullptr;
    switch (t.kind) {
    case CSelection::SCENE_MESH:
        out["kind"] = "model";
        instance = &mission.sceneModel;
        model = "scene.4ds";
        break;
    case CSelection::OBJECT:
        out["kind"] = "scene";
        // objectType and modelName can be absent and are tested before they are read.
        if (t.object->objectType)
            type = double(*t.object->objectType);
        model = t.object->modelName ? *t.object->modelName : std::string();
        instance = &t.object->instance;
        break;
    case CSelection::CHECK_POINT:
    case CSelection::CROSSING:
    case CSelection::ROAD_POINT:
    case CSelection::COLLISION:
        // A record of check.bin, road.bin or tree.klz.
        out["kind"] = "navigation";
        out["record"] = QString::fromStdString(selectionKind(mission, models, t));
        break;
    // Takes in every kind without a case above, so a new kind of selection would be reported as
    // "cache" until it gets its own.
    default:
        out["kind"] = "cache";
        model = t.cached && t.cached->placement ? t.cached->placement->model : std::string();
        instance = t.cached ? &t.cached->instance : nullptr;
        break;
    }
    // Navigation records have no instance, and an instance can be without a model, which a
    // negative index shows. The sign is tested before the cast, because -1 as size_t would be a
    // huge number.
    if (instance && instance->modelIndex >= 0 &&
        static_cast<std::size_t>(instance->modelIndex) < models.models.size()) {
        const C4dsModel &m = models.models[static_cast<std::size_t>(instance->modelIndex)];
        // The mesh number is checked against this model too; outside its range the name stays
        // empty.
        if (hit.mesh < m.meshes.size())
            mesh = m.meshes[hit.mesh].name;
        if (t.kind == CSelection::SCENE_MESH && hit.mesh < m.meshes.size())
            type = double(m.meshes[hit.mesh].type);
    }
    out["type"] = type;
    out["what"] = QString::fromStdString(selectionKind(mission, models, t));
    out["model"] = QString::fromStdString(model);
    out["mesh"] = QString::fromStdString(mesh);
    out["distance"] = double(hit.distance);
    out["position"] = QJsonArray{double(hit.position.x), double(hit.position.y), double(hit.position.z)};
    return out;
}

// What the frame render would draw shows at each pixel asked about, one JSON line each.
int pick(CHeadlessEngine &engine, const std::string &file, const RenderOptions &options)
{
    // The order matters: the settings influence how the frame is drawn, the mission has to be
    // loaded before its camera can be placed, and the frame has to be made before pixels can be
    // looked up in it.
    applySettings(engine, options);
    const int state = loadMissionForFrame(engine, file, options);
    CMission &mission = *engine.missions.active;
    // A frame as render draws it sets the camera's view size and planes.
    engine.timeMissionFrame(options.width, options.height, nullptr, nullptr);
    // Kept so that the renderer's context can be given back as it was after the last pixel.
    CCamera *const previous = engine.renderer.context.camera;
    engine.renderer.context.camera = &mission.camera; // levels of detail are chosen by it
    for (const std::vector<float> &at : options.pixels) {
        CMissionHit hit;
        // Half a pixel is added to aim at the pixel's middle and not at its corner: 400,300 is
        // looked up at 400.5,300.5.
        const bool met = pickView(mission, engine.models, engine.renderer.context, at[0] + 0.5f, at[1] + 0.5f,
                                  static_cast<float>(options.width), static_cast<float>(options.height), hit);
        // A pixel that shows nothing gets a line of its own, {"hit":false}, so the lines of the
        // output match the --at options in number and order.
        const QJsonObject json = met ? hitJson(mission, engine.models, hit) : QJsonObject{{"hit", false}};
        const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact) + "\n";
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
    }
    std::fflush(stdout);
    engine.renderer.context.camera = previous;
    // Whether anything was hit does not affect the exit code; only the mission's state does.
    return state == MISSION_LOADED ? 0 : 1;
}

// Draws a model here and passes a mission on to renderMission. For a model the order is load,
// pose, light, camera, picture, because the default camera is placed by bounds that the pose can
// change.
int render(CHeadlessEngine &engine, const std::string &file, const RenderOptions &options)
{
    applySettings(engine, options);
    if (isMission(file))
        return renderMission(engine, file, options);
    C4dsModelInstance instance;
    int result = engine.loadModel(file, instance);
    engine.loadAllTextures();
    if (result == MODEL_OK && !options.animation.empty()) {
        const C5dsAnimation *a = engine.models.loadAnimation(options.animation, OPEN_READ);
        // A missing animation does not stop the picture: the model is drawn unposed and the
        // changed result makes the exit code 1.
        if (!a)
            result = MODEL_NOT_LOADED; // said in its ERROR line
        else {
            const C4dsModel &model = engine.models.models[instance.modelIndex];
            const CAnimationBinding binding = bindAnimation(*a, model);
            engine.models.reportUnmatched(options.animation, model, binding);
            // The pose is written into the instance, not into the shared model. The bounds are
            // updated only afterwards, since they depend on where the frames now stand.
            applyPose(model, poseAt(*a, binding, model, animationFrameAt(*a, float(options.seconds * 1000))),
                      instance);
            instance.posed = 1; // skinned meshes follow their joints
            model.updateBounds(&instance, -1);
        }
    }
    // A lone model has no scene lights; without ambient light its materials draw black.
    for (C4dsMeshInstance &mesh : instance.meshes)
        for (C4dsLodInstance &lod : mesh.lods)
            std::copy(options.ambient.begin(), options.ambient.end(), lod.ambientLight);
    CCamera camera;
    if (options.hasCamera) {
        moveCamera(camera, options.camera);
    } else {
        // Uses the bounds as the pose left them, so a model that moves away from its rest position
        // is still in view.
        CHeadlessEngine::frame(camera, instance.bounds);
    }
    CFrameStatistics s;
    const CPicture image =
        engine.render(instance, camera, options.width, options.height, &s, options.overlay);
    engine.log.endLine(); // a failure to write is a line of its own
    if (writeFrame(image, s, options, false) != 0)
        return 1;
    // Reached only when the picture was written; a model or animation that failed to load still
    // gives 1.
    return result == MODEL_OK ? 0 : 1;
}

// What every command takes of the settings: the viewer's [Archives] keys (settings.ini
// is only read, never written), then each --set in its order.
std::vector<CIniSection> commandSettings(const QStringList &assignments)
{
    // This file service and the CIni serve only to read the stored settings and end with the
    // function; what is kept is copied into out.
    CFilesystem files;
    CIni stored;
    stored.init(&files, nullptr);
    stored.load(settingsReadPath(), OPEN_READ_SETTINGS);
    std::vector<CIniSection> out;
    // The other sections of the viewer's settings are dropped, so a frame or a measurement does
    // not depend on what was last chosen in the viewer.
    for (const CIniSection &section : stored.sections)
        if (section.name == "Archives")
            out.push_back(section);
    for (const QString &assignment : assignments) {
        const int slash = assignment.indexOf('/'), equals = assignment.indexOf('=');
        // Each assignment becomes a section of its own with a single entry, placed after the
        // stored ones. Sections of the same name are not merged here.
        CIniEntry entry;
        entry.key = assignment.mid(slash + 1, equals - slash - 1).toLocal8Bit().toStdString();
        entry.value = assignment.mid(equals + 1).toLocal8Bit().toStdString();
        out.push_back(CIniSection{assignment.left(slash).toLocal8Bit().toStdString(), {entry}});
    }
    return out;
}

// What is wrong with the --set values ("Section/Key=Value" each), named; empty when
// nothing is.
QString setProblem(const QStringList &assignments)
{
    for (const QString &assignment : assignments) {
        const int slash = assignment.indexOf('/'), equals = assignment.indexOf('=');
        if (slash <= 0 || equals <= slash + 1)
            return QStringLiteral("--set wants Section/Key=Value: %1").arg(assignment);
    }
    return QString();
}

// The commands: list and extract read the data folder's files alone; the others start an
// engine, with a GL context for those that draw. Those of one file take exactly one.
enum CommandKind { DATA_COMMAND, READING_COMMAND, DRAWING_COMMAND };
struct CommandRow {
    const char *name;
    CommandKind kind;
    bool oneFile;
};
const CommandRow COMMANDS[] = {
    {"check", READING_COMMAND, false}, {"info", READING_COMMAND, true},  {"export", READING_COMMAND, true},
    {"render", DRAWING_COMMAND, true}, {"pick", DRAWING_COMMAND, true},  {"bench", DRAWING_COMMAND, true},
    {"list", DATA_COMMAND, false},     {"extract", DATA_COMMAND, false},
};

const CommandRow *commandNamed(const char *name)
{
    for (const CommandRow &row : COMMANDS)
        if (name && std::strcmp(row.name, name) == 0)
            return &row;
    return nullptr;
}

} // namespace

// Loads a mission, or a model with its animations, hands it to the exporter and writes the result
// once. Each failure returns 1 before anything later is tried, so write is reached only when every
// input could be read.
int exportFile(CHeadlessEngine &engine, const std::string &file, const std::string &output,
               const CGltfOptions &options, const std::vector<std::string> &animationFiles,
               const std::string &dataFolder)
{
    CGltfExport exporter(engine, options);
    // The data folder is never written into: the one given, or the current folder when it
    // is one (it serves as the data folder then).
    if (!dataFolder.empty())
        exporter.dataFolders.push_back(dataFolder);
    if (isMission(file)) {
        if (engine.missions.load(file, OPEN_READ) != MISSION_LOADED || !engine.missions.active) {
            // The log may have left its last line open, so it is ended before a message goes
            // directly to standard error.
            engine.log.endLine();
            std::fprintf(stderr, "quarlow-cli: the mission could not be loaded: %s\n", file.c_str());
            return 1;
        }
        exporter.addMission(*engine.missions.active);
    } else {
        // The instance and the list of animations end with this block, before write is called, so
        // addModel has to take what it needs from them while it runs.
        C4dsModelInstance instance;
        if (engine.loadModel(file, instance) != MODEL_OK) {
            engine.log.endLine();
            std::fprintf(stderr, "quarlow-cli: the model could not be loaded: %s\n", file.c_str());
            return 1;
        }
        std::vector<CGltfExport::Animation> animations;
        for (const std::string &path : animationFiles) {
            const C5dsAnimation *animation = engine.models.loadAnimation(path, OPEN_READ);
            // One unreadable animation ends the export; a file without it would look complete.
            if (!animation) {
                engine.log.endLine();
                std::fprintf(stderr, "quarlow-cli: the animation could not be loaded: %s\n", path.c_str());
                return 1;
            }
            animations.push_back({fileNameOf(path), animation});
            exporter.inputs.push_back(path); // read, so never written over
        }
        exporter.addModel(instance, fileNameOf(file), animations);
    }
    std::string error;
    // The exporter answers with one reason in error, which can contain file names and is therefore
    // passed through printableName.
    if (!exporter.write(output, error)) {
        engine.log.endLine();
        std::fprintf(stderr, "quarlow-cli: %s\n", printableName(error).c_str());
        return 1;
    }
    engine.log.endLine(); // after the engine's last line, not on it
    std::fprintf(stderr, "%s written: %zu nodes, %zu meshes\n", printableName(output).c_str(),
                 exporter.nodeCount(), exporter.meshCount());
    return 0;
}

// list and extract read files only: no GL, no X server.
int dataCommand(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Game data folder."),
                            QStringLiteral("DIR"));
    QCommandLineOption json(QStringLiteral("json"), QStringLiteral("JSON output."));
    QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                              QStringLiteral("Output."), QStringLiteral("OUTDIR"));
    QCommandLineOption set(QStringLiteral("set"), QStringLiteral("Setting."),
                           QStringLiteral("Section/Key=Value"));
    parser.addOptions({data, json, output, set});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("list or extract"));
    if (!parser.parse(application.arguments())) {
        std::fprintf(stderr, "%s\n\n%s", qPrintable(parser.errorText()), USAGE);
        return 2;
    }
    const QStringList positional = parser.positionalArguments();
    const bool extract = positional.value(0) == QLatin1String("extract");
    const char *problem = extract && !parser.isSet(output)   ? "extract needs -o OUTDIR"
                          : extract && parser.isSet(json)    ? "extract writes files: --json is for list"
                          : !extract && parser.isSet(output) ? "list writes no files: -o is for extract"
                                                             : nullptr;
    if (problem) {
        std::fprintf(stderr, "quarlow-cli: %s\n\n%s", problem, USAGE);
        return 2;
    }
    if (!setProblem(parser.values(set)).isEmpty()) {
        std::fprintf(stderr, "quarlow-cli: %s\n\n%s", qPrintable(setProblem(parser.values(set))), USAGE);
        return 2;
    }
    CIni settings;
    settings.sections = commandSettings(parser.values(set));
    std::vector<std::string> patterns;
    for (int i = 1; i < positional.size(); ++i)
        patterns.push_back(argumentBytes(positional[i], argc, argv));
    const std::string folder = parser.isSet(data) ? argumentBytes(parser.value(data), argc, argv)
                                                  : QFile::encodeName(QDir::currentPath()).toStdString();
    struct stat facts;
    if (::stat(folder.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode)) {
        std::fprintf(stderr, "ERROR: The game data folder does not exist: \"%s\"!\n", folder.c_str());
        return 1;
    }
    if (extract)
        return extractDataFiles(folder, settings, patterns, argumentBytes(parser.value(output), argc, argv));
    return listDataFiles(folder, settings, patterns, parser.isSet(json));
}

// The command line's options, as the parser takes them.
struct CommandLine {
    // One parser takes the options of all the commands handled by main. It accepts any of them
    // with any command, so combinations that make no sense are refused by the functions that
    // follow.
    QCommandLineParser parser;
    // An option with a third argument, as here, expects a value; those with only a name and a text
    // are switches. The texts are not printed, since USAGE is what the user sees.
    QCommandLineOption data{QStringLiteral("data"), QStringLiteral("Game data folder."),
                            QStringLiteral("DIR")};
    QCommandLineOption size{QStringLiteral("size"), QStringLiteral("Picture size."), QStringLiteral("WxH")};
    QCommandLineOption camera{QStringLiteral("camera"), QStringLiteral("Camera."),
                              QStringLiteral("X,Y,Z,RX,RY")};
    QCommandLineOption set{QStringLiteral("set"), QStringLiteral("Setting."),
                           QStringLiteral("Section/Key=Value")};
    QCommandLineOption ambient{QStringLiteral("ambient"), QStringLiteral("Ambient light."),
                               QStringLiteral("R,G,B")};
    // Shared by render and export, which is why it is also declared for a picture's name here but
    // used for glTF files too.
    QCommandLineOption output{QStringList{QStringLiteral("o"), QStringLiteral("output")},
                              QStringLiteral("Output."), QStringLiteral("OUT.png")};
    QCommandLineOption noOverlay{QStringLiteral("no-overlay"), QStringLiteral("No statistics text.")};
    QCommandLineOption frames{QStringLiteral("frames"), QStringLiteral("Frames."), QStringLiteral("N")};
    QCommandLineOption reopen{QStringLiteral("reopen"), QStringLiteral("Rounds."), QStringLiteral("N")};
    QCommandLineOption culledOnly{QStringLiteral("culled-only"), QStringLiteral("The culled walk alone.")};
    QCommandLineOption strict{QStringLiteral("strict"), QStringLiteral("Fail on any error or warning line.")};
    QCommandLineOption at{QStringLiteral("at"), QStringLiteral("Pixel."), QStringLiteral("X,Y")};
    QCommandLineOption lods{QStringLiteral("lods"), QStringLiteral("Levels of detail."),
                            QStringLiteral("all|first")};
    QCommandLineOption noTextures{QStringLiteral("no-textures"), QStringLiteral("No images.")};
    QCommandLineOption hidden{QStringLiteral("hidden"), QStringLiteral("Hidden objects too.")};
    QCommandLineOption force{QStringLiteral("force"), QStringLiteral("Replace a file no export wrote.")};
    QCommandLineOption anim{QStringLiteral("anim"), QStringLiteral("Animation."), QStringLiteral("A.5ds")};
    QCommandLineOption time{QStringLiteral("time"), QStringLiteral("Time."), QStringLiteral("SECONDS")};
    QCommandLineOption records{QStringLiteral("records"), QStringLiteral("Every record (navigation files).")};
    QCommandLineOption navigation{QStringLiteral("navigation"),
                                  QStringLiteral("A mission's check.bin, road.bin and tree.klz too.")};
    QCommandLineOption merge{QStringLiteral("merge"),
                             QStringLiteral("A mission's placed static geometry joined into few meshes.")};
    // An option that is declared above but not added here is unknown to the parser and would make
    // the command line fail.
    CommandLine()
    {
        parser.addOption(data);
        parser.addOptions({size,   camera,     set,    ambient, output,     noOverlay,  frames,
                           reopen, culledOnly, strict, at,      lods,       noTextures, hidden,
                           force,  anim,       time,   records, navigation, merge});
        parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("check or info"));
    }
};

// --anim: one animation for a model's info and render (posed at --time), any number for
// a model's export; --merge and --navigation: a mission's export. The first option the
// command does not take as given, named; empty when all is well.
QString animationOptionsOf(const CommandLine &line, const QString &command,
                           const std::vector<std::string> &files, double &seconds)
{
    // files must not be empty, as the first one decides whether this is about a mission. seconds
    // is changed only when --time is given.
    const int animations = line.parser.values(line.anim).size();
    const bool exporting = command == QLatin1String("export"), mission = isMission(files[0]);
    const bool posing = command == QLatin1String("info") || command == QLatin1String("render");
    // The tests go from the general to the particular, and the first that applies is returned.
    // This one catches check, bench and pick, so the later ones need not deal with them.
    if (animations > 0 && !exporting && !posing)
        return QStringLiteral("--anim is for info, render and export");
    if (animations > 1 && posing)
        return QStringLiteral("%1 poses one animation: --anim is given %2 times")
            .arg(command)
            .arg(animations);
    if (animations > 0 && mission)
        return QStringLiteral("--anim is for a model; a mission's props play their own animations");
    if (exporting && !mission && line.parser.isSet(line.merge))
        return QStringLiteral("--merge joins a mission's placed models; it is not for a model");
    if (exporting && !mission && line.parser.isSet(line.navigation))
        return QStringLiteral("--navigation adds a mission's navigation files; it is not for a model");
    if (line.parser.isSet(line.time)) {
        bool ok = false;
        const QString given = line.parser.value(line.time);
        seconds = given.toDouble(&ok);
        if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds >= 1e6)
            return QStringLiteral("--time wants seconds from 0 to 999999: %1").arg(given);
        // A mission's render takes a time alone: its props play their own animations.
        if (animations == 0 && !(command == QLatin1String("render") && mission))
            return QStringLiteral("--time is the moment of --anim (or of a mission's render)");
    }
    return QString();
}

// bench's options; the first one found wrong, named, or empty.
QString benchOptionsOf(const CommandLine &line, const std::vector<std::string> &files, BenchOptions &bench,
                       RenderOptions &options)
{
    if (!isMission(files[0]))
        return QStringLiteral("bench takes a mission (scene2.bin)");
    if (line.parser.isSet(line.size) && !pictureSize(line.parser.value(line.size), bench.width, bench.height))
        return QStringLiteral("--size wants WxH: %1").arg(line.parser.value(line.size));
    bool ok = true;
    if (line.parser.isSet(line.frames)) {
        bench.frames = line.parser.value(line.frames).toInt(&ok);
        if (!ok || bench.frames <= 0 || bench.frames > 100000)
            return QStringLiteral("--frames wants 1 to 100000: %1").arg(line.parser.value(line.frames));
    }
    if (line.parser.isSet(line.reopen)) {
        bench.reopen = line.parser.value(line.reopen).toInt(&ok);
        if (!ok || bench.reopen < 0 || bench.reopen > 10000)
            return QStringLiteral("--reopen wants 0 to 10000: %1").arg(line.parser.value(line.reopen));
    }
    bench.culledOnly = line.parser.isSet(line.culledOnly);
    // --set too: the same walk measured with a switch off ("RendererCategory/Animate=0").
    options.settings = line.parser.values(line.set);
    return setProblem(options.settings);
}

// render's and pick's options; the first one found wrong, named, or empty.
QString renderOptionsOf(const CommandLine &line, const QString &command,
                        const std::vector<std::string> &files, RenderOptions &options)
{
    const bool picking = command == QLatin1String("pick");
    // The first argument found wrong is named before the usage text.
    QString problem;
    auto refuse = [&problem](const QString &why) {
        if (problem.isEmpty())
            problem = why;
    };
    if (picking && !line.parser.isSet(line.at))
        refuse(QStringLiteral("pick needs --at X,Y"));
    else if (picking && !isMission(files[0]))
        refuse(QStringLiteral("pick takes a mission (scene2.bin)"));
    else if (picking && line.parser.isSet(line.output))
        refuse(QStringLiteral("pick writes no file: -o is for render"));
    else if (!picking && !line.parser.isSet(line.output))
        refuse(QStringLiteral("%1 needs -o OUT.png").arg(command));
    options.output = line.parser.value(line.output);
    for (const QString &point : line.parser.values(line.at)) {
        std::vector<float> xy;
        if (!numbers(point, 2, xy) || xy[0] < 0 || xy[1] < 0)
            refuse(QStringLiteral("--at wants a pixel X,Y: %1").arg(point));
        options.pixels.push_back(xy);
    }
    if (line.parser.isSet(line.size) &&
        !pictureSize(line.parser.value(line.size), options.width, options.height))
        refuse(QStringLiteral("--size wants WxH: %1").arg(line.parser.value(line.size)));
    for (std::size_t i = 0; i < options.pixels.size(); ++i) {
        const std::vector<float> &xy = options.pixels[i];
        if (xy.size() == 2 && (xy[0] >= options.width || xy[1] >= options.height))
            refuse(QStringLiteral("--at %1,%2 lies outside the %3x%4 picture")
                       .arg(static_cast<double>(xy[0]))
                       .arg(static_cast<double>(xy[1]))
                       .arg(options.width)
                       .arg(options.height));
    }
    if (line.parser.isSet(line.camera)) {
        options.hasCamera = true;
        if (!readCameraPlace(line.parser.value(line.camera).toStdString(), options.camera) ||
            !options.camera.turned)
            refuse(QStringLiteral("--camera wants five finite numbers X,Y,Z,RX,RY: %1")
                       .arg(line.parser.value(line.camera)));
    }
    if (line.parser.isSet(line.ambient) && !numbers(line.parser.value(line.ambient), 3, options.ambient))
        refuse(QStringLiteral("--ambient wants three finite numbers R,G,B: %1")
                   .arg(line.parser.value(line.ambient)));
    options.settings = line.parser.values(line.set);
    options.overlay = !line.parser.isSet(line.noOverlay);
    if (!setProblem(options.settings).isEmpty())
        refuse(setProblem(options.settings));
    return problem;
}

// Translates the switches into export options, refuses combinations that exclude each other with
// exit code 2, and leaves the loading and writing to exportFile.
int exportCommand(CHeadlessEngine &engine, const CommandLine &line, const std::string &file,
                  const std::string &output, const std::vector<std::string> &animations,
                  const std::string &gamePath, bool dataGiven)
{
    CGltfOptions exportOptions;
    // Without --lods the value is empty, which is not "all", so the first level alone is the
    // default.
    exportOptions.allLods = line.parser.value(line.lods) == QLatin1String("all");
    exportOptions.textures = !line.parser.isSet(line.noTextures);
    exportOptions.hidden = line.parser.isSet(line.hidden);
    exportOptions.overwrite = line.parser.isSet(line.force);
    exportOptions.navigation = line.parser.isSet(line.navigation);
    exportOptions.merge = line.parser.isSet(line.merge);
    if (exportOptions.merge && exportOptions.allLods) {
        std::fputs("quarlow-cli: --merge joins the most detailed level only; it cannot go with --lods all\n",
                   stderr);
        return 2;
    }
    if (!animations.empty() && isMission(file)) {
        std::fputs("quarlow-cli: --anim is for a model's export\n", stderr);
        return 2;
    }
    // The folder is passed on as one to protect when it was named with --data or looks like game
    // data. Otherwise an empty string is passed, so that an export run from an ordinary folder can
    // write into it.
    return exportFile(engine, file, output, exportOptions, animations,
                      dataGiven || CFilesystem::looksLikeGameData(gamePath) ? gamePath : std::string());
}

int main(int argc, char **argv)
{
    // A write past the file size limit fails with the system's reason ("File too
    // large") instead of ending the program halfway through a file.
    std::signal(SIGXFSZ, SIG_IGN);
    // Stopped halfway (Ctrl+C, a kill), a command leaves no temporary file behind.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action = {};
        action.sa_handler = [](int number) { safewrite::stopForSignal(number); };
        ::sigaction(signal, &action, nullptr);
    }
    useExactFileNames();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        }
    }
    const CommandRow *first = argc > 1 ? commandNamed(argv[1]) : nullptr;
    if (first && first->kind == DATA_COMMAND)
        return dataCommand(argc, argv);
    // Checking and describing files reads them only: no GL context, so no display is
    // needed. Drawing and measuring need one (under Xvfb when there is no display).
    const bool graphics = !(first && first->kind == READING_COMMAND);
    if (graphics)
        reexecUnderXvfb(argc, argv);
    // Qt's core only: the GL context is the platform layer's own, so the commands that
    // draw nothing load no GL, X or GUI library at all.
    QCoreApplication application(argc, argv);

    CommandLine line;
    if (!line.parser.parse(application.arguments())) {
        std::fprintf(stderr, "%s\n\n%s", qPrintable(line.parser.errorText()), USAGE);
        return 2;
    }
    const QStringList positional = line.parser.positionalArguments();
    const QString command = positional.value(0);
    std::vector<std::string> files;
    for (int i = 1; i < positional.size(); ++i)
        files.push_back(argumentBytes(positional[i], argc, argv));
    const CommandRow *row = commandNamed(command.toUtf8().constData());
    const bool single = row && row->oneFile;
    if (!row || row->kind == DATA_COMMAND || files.empty() || (single && files.size() != 1)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    // The first argument found wrong is named before the usage text.
    auto refuse = [](const QString &problem) {
        std::fprintf(stderr, "quarlow-cli: %s\n\n%s", qPrintable(problem), USAGE);
        return 2;
    };
    if (command == QLatin1String("export") && !line.parser.isSet(line.output))
        return refuse(QStringLiteral("export needs -o OUT.glb|OUT.gltf"));
    if (line.parser.isSet(line.lods) && line.parser.value(line.lods) != QLatin1String("all") &&
        line.parser.value(line.lods) != QLatin1String("first"))
        return refuse(QStringLiteral("--lods wants all or first: %1").arg(line.parser.value(line.lods)));
    double seconds = 0;
    const QString animationProblem = animationOptionsOf(line, command, files, seconds);
    if (!animationProblem.isEmpty())
        return refuse(animationProblem);
    RenderOptions options;
    BenchOptions bench;
    if (command == QLatin1String("bench")) {
        const QString problem = benchOptionsOf(line, files, bench, options);
        if (!problem.isEmpty())
            return refuse(problem);
    }
    const bool picking = command == QLatin1String("pick");
    if (command == QLatin1String("render") || picking) {
        const QString problem = renderOptionsOf(line, command, files, options);
        if (!problem.isEmpty()) {
            std::fprintf(stderr, "quarlow-cli: %s\n\n%s", qPrintable(problem), USAGE);
            return 2;
        }
    }

    std::string gamePath = line.parser.isSet(line.data)
                               ? argumentBytes(line.parser.value(line.data), argc, argv)
                               : QFile::encodeName(QDir::currentPath()).toStdString();
    struct stat folder;
    if (line.parser.isSet(line.data) &&
        (::stat(gamePath.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))) {
        // Every file would fail without a word about why.
        std::fprintf(stderr, "ERROR: The game data folder does not exist: \"%s\"!\n", gamePath.c_str());
        return 1;
    }
    if (!setProblem(line.parser.values(line.set)).isEmpty()) {
        std::fprintf(stderr, "quarlow-cli: %s\n\n%s", qPrintable(setProblem(line.parser.values(line.set))),
                     USAGE);
        return 2;
    }
    const std::vector<CIniSection> given = commandSettings(line.parser.values(line.set));
    CHeadlessEngine engine;
    engine.log.mirrorToStderr = false; // start-up lines are not what the user asked for
    if (!graphics) {
        engine.startWithoutGraphics(gamePath, given);
    } else if (!engine.start(gamePath, given)) {
        std::fputs("quarlow-cli: no OpenGL context could be made\n", stderr);
        return 1;
    }
    // From here every line is shown as the console shows it (continuations joined,
    // control messages left out): for check on standard output, which is its result;
    // for the others on standard error, beside the result on standard output.
    engine.log.callback = countErrors;
    engine.log.mirrorToStderr = command != QLatin1String("bench");
    if (command == QLatin1String("check"))
        engine.log.mirrorStream = stdout;
    // An archive of the data folder that could not be opened is said once, here, where
    // the user reads the command's messages; its files then fail to load without a reason.
    for (const std::string &archiveError : engine.filesystem.archiveErrors())
        engine.log.print(archiveError);
    bool patternsMatched = true;
    files = expandPatterns(engine, files, gamePath, patternsMatched);
    if (single && files.size() != 1) {
        if (patternsMatched)
            std::fprintf(stderr, "quarlow-cli: %s takes one file; the pattern matches %zu\n",
                         qPrintable(command), files.size());
        return patternsMatched ? 2 : 1;
    }
    for (std::string &name : files)
        name = locate(engine, name, gamePath);
    std::vector<std::string> animations;
    for (const QString &name : line.parser.values(line.anim))
        animations.push_back(locate(engine, argumentBytes(name, argc, argv), gamePath));
    if (command == QLatin1String("check"))
        return check(engine, files, line.parser.isSet(line.strict)) == 0 && patternsMatched ? 0 : 1;
    if (command == QLatin1String("export"))
        return exportCommand(engine, line, files[0],
                             argumentBytes(line.parser.value(line.output), argc, argv), animations, gamePath,
                             line.parser.isSet(line.data));
    if (command == QLatin1String("render")) {
        options.seconds = seconds;
        options.animation = animations.empty() ? std::string() : animations[0];
        options.inputs = {files[0]};
        if (!options.animation.empty())
            options.inputs.push_back(options.animation);
        if (line.parser.isSet(line.data) || CFilesystem::looksLikeGameData(gamePath))
            options.readOnlyFolders.push_back(gamePath);
        if (isMission(files[0]))
            options.readOnlyFolders.push_back(CFilesystem::gameFolderOfMission(files[0]));
        // A model in a models folder: the data folder above it.
        const QFileInfo model(QFile::decodeName(QByteArray::fromStdString(files[0])));
        if (model.dir().dirName().compare(QLatin1String("models"), Qt::CaseInsensitive) == 0)
            options.readOnlyFolders.push_back(
                QFile::encodeName(model.dir().absolutePath() + "/..").toStdString());
        return render(engine, files[0], options);
    }
    if (picking)
        return pick(engine, files[0], options);
    if (command == QLatin1String("bench")) {
        applySettings(engine, options);
        const QJsonObject json = benchMission(engine, files[0], bench);
        const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Indented);
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
        std::fflush(stdout);
        return json.value("state").toInt() == MISSION_LOADED ? 0 : 1;
    }
    return info(engine, files[0], animations.empty() ? std::string() : animations[0], seconds,
                line.parser.isSet(line.records));
}
