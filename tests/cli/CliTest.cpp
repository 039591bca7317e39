/*
 * Starts the command-line program as a child process on game data that a test has just written to
 * a temporary folder, then judges the exit status, the two output streams and the files left
 * behind. Inputs are written first, with the gamewriter functions or the separate sample maker,
 * and the CliTest fixture's run() then hands back a CliRun. Exported .glb files are taken apart by
 * Glb and WorldTriangles, so geometry is compared as numbers, while the glTF validator and Blender
 * serve as outside judges. A fixture and its two temporary folders live for one test; the only
 * state that outlasts a test is the remembered answer to whether Blender can run.
 */
#include "engine/CArchive.h"
#include "tests/QtPrint.h"
#include "tools/gamewriter/BmpWriter.h"
#include "tools/gamewriter/DtaWriter.h"
#include "tools/gamewriter/FiveDsWriter.h"
#include "tools/gamewriter/FourDsWriter.h"
#include "tools/gamewriter/SceneWriter.h"

#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMatrix4x4>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QVector3D>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace gamewriter::fourds;

namespace {

// The result of one finished run. `lines` is `out` split at line feeds with empty lines dropped,
// so a test that cares about blank lines or exact bytes has to look at `out`. Messages on standard
// error are found in `errors` only and never appear in `lines`.
struct CliRun {
    // Stays -1 only until run() stores the exit code. The tests rely on three values: 0 for
    // success, 1 for work that failed or was refused, 2 for a wrong command line.
    int status = -1;
    QStringList lines;
    QByteArray out, errors;
};

// Runs the tool as a user would, in a game data folder made by the test.
class CliTest : public ::testing::Test {
protected:
    // Googletest calls this before each test body, and a fatal failure here keeps the body from
    // running. The two folders are made up front because many tests write straight into them; a
    // test that writes below missions/ makes that folder itself first.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("models"));
        QDir(dir.path()).mkpath(QStringLiteral("maps"));
    }
    // Plain joining of strings: nothing is created, checked or normalised, so the name must be
    // relative to the test's folder. An output placed here lies beside a sample/ data folder, not
    // in it, which is why some tests may write their pictures and exports to it.
    QString file(const QString &relative) const { return dir.path() + "/" + relative; }
    // Exports go outside the game data folder, into which nothing is written.
    QString exported(const QString &name) const { return exports.path() + "/" + name; }
    // Our sample game data, written into the test's folder as sample/ (or as `folder`,
    // with the writer's options: "--archives", "--city").
    void writeSample(const QStringList &options = {}, const QString &folder = QStringLiteral("sample"))
    {
        // The options go before the output folder on the sample maker's command line. An ASSERT
        // that fails in a helper returns from the helper alone, not from the test, so callers wrap
        // the call in ASSERT_NO_FATAL_FAILURE where going on without the sample would only produce
        // misleading failures.
        QProcess writer;
        writer.start(QStringLiteral(QUARLOW_MAKE_SAMPLE), options + QStringList{dir.path() + "/" + folder});
        // The time limit is in milliseconds, here two minutes. The wait must come before the exit
        // code is read, since a process that is still running has none to give.
        ASSERT_TRUE(writer.waitForFinished(120000));
        ASSERT_EQ(writer.exitCode(), 0);
    }
    void writeModel(const QString &relative, const Model &model)
    {
        // `write` is the 4DS writer, found through the using directive at the top. As in
        // writeSample(), a failure here ends only this helper; the test then carries on and fails
        // at its first use of the model.
        ASSERT_TRUE(gamewriter::writeFile(file(relative).toStdString(), write(model)));
    }
    // Without `display`, the program gets no X display and cannot find xvfb-run either.
    CliRun run(const QStringList &arguments, bool display = true)
    {
        QProcess process;
        // Relative names in the arguments are therefore resolved in the test's folder. Several
        // tests leave out --data and count on this, because the program then takes the folder it
        // runs in, or the one the named file lies in, as game data.
        process.setWorkingDirectory(dir.path());
        if (!display) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QUARLOW_CLI_XVFB"})
                environment.remove(QString::fromLatin1(name));
            // PATH is replaced, not extended, and names a folder that no test creates, so a
            // program looked up by name is not found. The rest of the environment is kept as it
            // was.
            environment.insert(QStringLiteral("PATH"), dir.path() + "/no-programs");
            process.setProcessEnvironment(environment);
        }
        process.start(QStringLiteral(QUARLOW_CLI), arguments);
        // EXPECT is used because googletest's ASSERT macros need a function that returns void.
        // After a timeout the remaining lines still run and give a partial result, and the process
        // is killed when `process` is destroyed.
        EXPECT_TRUE(process.waitForFinished(60000));
        CliRun result;
        result.status = process.exitCode();
        result.out = process.readAllStandardOutput();
        result.errors = process.readAllStandardError();
        // Only standard output is split. Decoding uses the locale's encoding, so tests on names
        // that are not valid UTF-8 compare the raw `out` or parsed JSON instead of these lines.
        result.lines = QString::fromLocal8Bit(result.out).split('\n', Qt::SkipEmptyParts);
        return result;
    }
    // The Khronos glTF-Validator's report on an exported file (numErrors, numWarnings, ...).
    QJsonObject validated(const QString &path)
    {
        // NODE_PATH lets the validator script find its module outside its own folder. It is set in
        // a copy of the environment, so neither this process nor later child processes see it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("NODE_PATH", QStringLiteral(QUARLOW_VALIDATOR_MODULES));
        EXPECT_TRUE(QFileInfo::exists(QStringLiteral(QUARLOW_VALIDATOR_MODULES) + "/gltf-validator"))
            << "the set-up script installs the validator";
        QProcess validator;
        validator.setProcessEnvironment(environment);
        validator.start("node", {QStringLiteral(QUARLOW_VALIDATOR_SCRIPT), path});
        EXPECT_TRUE(validator.waitForFinished(60000));
        // Reading drains the stream, so the report is kept in a variable and used twice: in the
        // failure message below and for the parsed result.
        const QByteArray report = validator.readAllStandardOutput();
        EXPECT_EQ(validator.exitCode(), 0)
            << path.toStdString() << "\n"
            << report.toStdString() << validator.readAllStandardError().toStdString();
        // A report that is not JSON gives an empty object here. Callers therefore read the counts
        // with toInt(-1): a missing numErrors becomes -1 and fails the comparison with 0, where a
        // plain toInt() would give 0 and pass.
        return QJsonDocument::fromJson(report).object();
    }
    // Both folders are removed with all their contents when the fixture is destroyed at the end of
    // the test. They are separate trees because the program refuses to export into a game data
    // folder, and `dir` itself often is that folder.
    QTemporaryDir dir, exports;
};

// Blender with what its glTF importer needs (numpy in its Python), or empty with the
// reason it cannot run: the Blender tests are skipped then, not failed.
QString blenderOrWhy(QString &why)
{
    // The answer is kept for the whole test process, since starting Blender is slow and several
    // tests ask. `asked` is needed as well as `found`, because an empty `found` is a valid
    // remembered answer and must not lead to a second probe.
    static QString found, reason;
    static bool asked = false;
    if (!asked) {
        asked = true;
        found = QStandardPaths::findExecutable(QStringLiteral("blender"));
        if (found.isEmpty()) {
            reason = QStringLiteral("Blender is not installed");
        } else {
            QProcess probe;
            // Blender normally exits with 0 even when a script raises an exception;
            // --python-exit-code turns a failed import into status 3. It has to stand before
            // --python-expr, because Blender handles its arguments in the order given.
            probe.start(found, {"-b", "--python-exit-code", "3", "--python-expr", "import numpy"});
            if (!probe.waitForFinished(120000) || probe.exitCode() != 0) {
                reason = QStringLiteral("Blender's Python cannot import numpy (Debian: python3-numpy)");
                // Clearing the path is what tells callers to skip: they test the returned string
                // for emptiness and show `why` as the reason. A probe that times out ends up here
                // just like one that fails.
                found.clear();
            }
        }
    }
    // Written on every call, so a caller never sees a stale text: it is empty when Blender can be
    // used and holds the remembered reason otherwise.
    why = reason;
    return found;
}

// An A2.dta as the retail game keys it.
gamewriter::dta::Options retailA2()
{
    CArchiveKeys keys;
    // The keys come from the engine's own lookup, so an archive written with these options opens
    // in the program without any key setting. Tests that need an archive the program cannot open
    // by itself choose other keys.
    EXPECT_TRUE(knownArchiveKeys("A2", keys));
    gamewriter::dta::Options options;
    options.k1 = keys.k1;
    options.k2 = keys.k2;
    return options;
}

// A square picture in one colour. Tests pass 4 or 8 for an unremarkable texture and 6 when they
// need a size that is not a power of two.
gamewriter::Bmp texture(int size)
{
    gamewriter::Bmp bmp;
    bmp.width = bmp.height = size;
    // The pixel count must agree with width times height. A test that changes the width afterwards
    // has to resize `pixels` as well, as the 12 by 8 picture further down does.
    bmp.pixels.assign(static_cast<std::size_t>(size * size), 0xff8040u);
    return bmp;
}

} // namespace

// Compares the complete list of lines, so an extra, missing or reordered message fails the test
// too. The order follows the arguments: what concerns house.4ds comes first, then old.4ds, and the
// exit status is 1 because not everything could be loaded.
TEST_F(CliTest, CheckPrintsTheEngineMessagesInOrder)
{
    Model good;
    // Two materials separate found from not found: the first name differs from the file only in
    // letter case and must cause no message, while the second names a file that does not exist and
    // must cause exactly one.
    Material wall;
    wall.diffuseName = "WALL.BMP"; // the file on disk is maps/wall.bmp
    Material gone;
    gone.diffuseName = "gone.bmp";
    good.materials = {wall, gone};
    good.meshes = {quad("wall", 1, 1)};
    // A mesh with a name but no level of detail, which the first expected warning is about. It is
    // added after the quad so that the model still has one ordinary mesh.
    Mesh empty;
    empty.name = "empty";
    good.meshes.push_back(empty);
    writeModel("models/house.4ds", good);
    ASSERT_TRUE(gamewriter::writeFile(file("maps/wall.bmp").toStdString(), texture(4).bytes()));
    Model old;
    // One below the supported 0x1d. Two lines are expected for this model: the reason from the
    // reader, then the general message that the model could not be loaded.
    old.version = 0x1c;
    writeModel("models/old.4ds", old);

    const CliRun r = run({"check", "--data", dir.path(), "models/house.4ds", "models/old.4ds"});
    EXPECT_EQ(r.status, 1);
    // The lines as the console shows them: its progress and attention messages ("_p37",
    // "_m39") are no text for a reader and stay off standard output.
    const QStringList expected = {
        "WARNING: 4ds Model: \"house.4ds\", Mesh: \"empty\": Hasn't any Level of details (visible "
        "geometries)!",
        "ERROR: Unable to load texture: \"gone.bmp\" used by model: \"house.4ds\"!",
        "ERROR: 4ds Model: \"old.4ds\": Invalid 4ds model version: 0x1c, supported PC version: 0x1d!",
        "ERROR: Unable to load model: \"old.4ds\"!"};
    EXPECT_EQ(r.lines, expected) << r.out.toStdString();
}

// Reading and checking need no GL context: with no display (and no Xvfb to start),
// check and info print exactly what they print with one.
TEST_F(CliTest, CheckAndInfoNeedNoDisplay)
{
    Model house;
    Material wall;
    wall.diffuseName = "wall.bmp";
    // The second material is default-constructed and names no texture, so the output that is
    // compared also covers a model with an untextured material.
    house.materials = {wall, Material{}};
    house.meshes = {quad("wall", 1, 1), box("box", 1, 3)};
    writeModel("models/house.4ds", house);
    ASSERT_TRUE(gamewriter::writeFile(file("maps/wall.bmp").toStdString(), texture(4).bytes()));
    ASSERT_TRUE(gamewriter::writeFile(file("maps/odd.bmp").toStdString(), texture(6).bytes()));
    // One check and one info run cover both commands. The check list includes a 6 by 6 texture, so
    // a warning is part of what has to be the same with and without a display.
    for (const QStringList &arguments :
         {QStringList{"check", "--data", dir.path(), "models/house.4ds", "maps/wall.bmp", "maps/odd.bmp"},
          QStringList{"info", "--data", dir.path(), "models/house.4ds"}}) {
        // The same arguments run twice, first with the inherited environment and then with the
        // display variables removed. The first run is the reference, so no expected text has to be
        // kept here.
        const CliRun shown = run(arguments), headless = run(arguments, false);
        EXPECT_EQ(headless.status, shown.status) << arguments.join(' ').toStdString();
        EXPECT_EQ(headless.out, shown.out) << headless.errors.toStdString();
        // Guards the comparison above: two empty outputs would be equal as well and would prove
        // nothing.
        EXPECT_FALSE(headless.out.isEmpty());
    }
}

// The commands that draw nothing load no GL, X or GUI library, neither as the program's
// own needs nor at run time, and run the same where every such library found first ends
// the program (one that draws shows that it would).
TEST_F(CliTest, CommandsThatDrawNothingLoadNoGraphicsLibrary)
{
    // Checks each command in two ways. First the dynamic loader's own trace must name no graphics
    // library; then the command must still work when every such library found by the loader is one
    // that ends the program. The second way also catches what the pattern for the trace might
    // miss.
    writeSample();
    const QString sample = file("sample");
    // The slash before and the dot or dash after keep the match to whole library names. For
    // example \"/libGL.so.1\" and \"/libxcb-shm.so.0\" match, while \"/libGLEW.so.2\" does not,
    // because GL is followed there by another letter.
    const QRegularExpression graphics(
        QStringLiteral("/lib(GL|GLU|GLX|OpenGL|GLdispatch|EGL|X11|xcb|Qt5Gui)[.-]"));
    // One small library is copied here under nine names. With this folder in LD_LIBRARY_PATH the
    // loader meets these copies before the system's libraries, so loading any of them shows in the
    // exit status.
    QDir(dir.path()).mkpath(QStringLiteral("refusing"));
    for (const char *name :
         {"libGL.so.1", "libGLU.so.1", "libGLX.so.0", "libOpenGL.so.0", "libGLdispatch.so.0", "libEGL.so.1",
          "libX11.so.6", "libxcb.so.1", "libQt5Gui.so.5"})
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(QUARLOW_NO_LIBRARY), file(QStringLiteral("refusing/") + name)));
    // Adds a single variable to the inherited environment and waits for the end. The process is
    // passed in by the caller, who reads its streams and exit code afterwards; the result is false
    // when the program did not finish within a minute.
    auto start = [&](QProcess &process, const QStringList &arguments, const char *variable,
                     const QString &value) {
        process.setWorkingDirectory(dir.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(variable), value);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QUARLOW_CLI), arguments);
        return process.waitForFinished(60000);
    };
    // Each command's arguments, writing under names of their own for each run.
    auto commands = [&](const QString &run) {
        // The run's name becomes part of the output names, so the second round of export and
        // extract does not meet the files of the first, which could change what they do.
        return QList<QStringList>{
            {"check", "--data", sample, "missions/sample/scene2.bin", "models/crate.4ds", "maps/brick.bmp"},
            {"info", "--data", sample, "missions/sample/scene2.bin"},
            {"export", "--data", sample, "-o", exported(run + ".glb"), "missions/sample/scene2.bin"},
            {"list", "--data", sample},
            {"extract", "--data", sample, "-o", exported(run), "models/*"}};
    };
    // Both lists are built by the same function, so entry i is the same command in each, apart
    // from the output names. The loop depends on this pairing.
    const QList<QStringList> traced = commands("traced"), refused = commands("refused");
    for (int i = 0; i < traced.size(); ++i) {
        const std::string what = traced[i].join(' ').toStdString();
        QProcess process;
        // With LD_DEBUG=libs glibc's loader writes a line with \"calling init: \" and the path for
        // each library it initialises, including those opened while the program runs. These lines
        // go to standard error, which leaves standard output free for comparison.
        ASSERT_TRUE(start(process, traced[i], "LD_DEBUG", QStringLiteral("libs"))) << what;
        EXPECT_EQ(process.exitCode(), 0) << what;
        const QByteArray out = process.readAllStandardOutput();
        int loaded = 0;
        for (const QString &line : QString::fromLocal8Bit(process.readAllStandardError()).split('\n')) {
            // Only the loader's init lines count. Its search lines also contain library paths that
            // were merely tried, and they would cause false matches.
            const int at = line.indexOf(QStringLiteral("calling init: "));
            if (at < 0)
                continue;
            ++loaded;
            EXPECT_FALSE(graphics.match(line.mid(at)).hasMatch())
                << what << " loads " << line.mid(at).toStdString();
        }
        // Without this check a loader that prints no such lines would let the test pass with
        // nothing examined.
        EXPECT_GT(loaded, 0) << what;

        QProcess alone;
        ASSERT_TRUE(start(alone, refused[i], "LD_LIBRARY_PATH", file("refusing"))) << what;
        EXPECT_EQ(alone.exitCode(), 0) << what << ": " << alone.readAllStandardError().toStdString();
        // Only the commands that give their result on standard output and write no files are
        // compared. The traced run supplies the expected bytes, so the two runs must agree
        // exactly.
        if (traced[i][0] == "check" || traced[i][0] == "info" || traced[i][0] == "list") {
            EXPECT_EQ(alone.readAllStandardOutput(), out) << what;
        }
    }
    // The counter-check: render must draw, so it has to load one of the refusing copies and end
    // with their status 99. If it succeeded instead, the folder would not be taking effect and the
    // runs above would show nothing.
    QProcess drawing;
    ASSERT_TRUE(start(drawing, {"render", "--data", sample, "-o", exported("frame.png"), "models/crate.4ds"},
                      "LD_LIBRARY_PATH", file("refusing")));
    EXPECT_EQ(drawing.exitCode(), 99) << "drawing loads the driver";
}

TEST_F(CliTest, CheckSucceedsOnGoodFilesAndTextures)
{
    Model good;
    // The material number 0 means that the quad uses none, so the model needs no texture and can
    // be checked without a single message.
    good.meshes = {quad("q", 1, 0)};
    writeModel("models/good.4ds", good);
    ASSERT_TRUE(gamewriter::writeFile(file("maps/ok.bmp").toStdString(), texture(8).bytes()));
    CliRun r = run({"check", "--data", dir.path(), "models/good.4ds", "maps/ok.bmp"});
    EXPECT_EQ(r.status, 0) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("ERROR")) << r.out.toStdString();

    ASSERT_TRUE(gamewriter::writeFile(file("maps/odd.bmp").toStdString(), texture(6).bytes()));
    // Run without --data: the working folder is the test's own, so the relative name still
    // resolves. The 6 by 6 texture gives a warning line, and warnings alone leave the status at 0.
    r = run({"check", "maps/odd.bmp"});
    EXPECT_EQ(r.status, 0) << "a texture that is not a power of two is reported and still used";
    // The game ships such textures and GL draws them: a warning, not an error.
    EXPECT_TRUE(r.out.contains("WARNING: Texture: \"odd.bmp\"")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("hasn't resolution as power of two! Resolution: 6 x 6."))
        << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("ERROR")) << r.out.toStdString();
    EXPECT_EQ(run({"check", "--strict", "maps/odd.bmp"}).status, 1) << "--strict fails on any warning line";

    // A picture of another kind under a .bmp name says what it is; no model is named
    // when none uses it.
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                           0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    // The file holds a PNG signature and the beginning of a first chunk, no picture at all. That
    // is enough to tell the kind of file, which is what the expected message names.
    ASSERT_TRUE(gamewriter::writeFile(file("maps/wood.bmp").toStdString(), png));
    r = run({"check", "--data", dir.path(), "maps/wood.bmp"});
    EXPECT_EQ(r.status, 1);
    // Compared as a whole line, so a part such as `used by model` would make it fail; house.4ds in
    // the first test shows that longer form.
    EXPECT_TRUE(r.lines.contains(
        "ERROR: Unable to load texture: \"wood.bmp\"! Not a BMP: it is a PNG (PNG signature)."))
        << r.out.toStdString();

    // A model cut short is one ERROR line naming it (not a warning per read), and
    // --strict fails on warnings as on errors.
    std::vector<std::uint8_t> whole = gamewriter::fourds::write(good);
    // Cutting 40 bytes off a model that was written correctly makes the reader run out of data in
    // the middle. The count of 1 below requires the failure to be reported once and not again for
    // each later read.
    whole.resize(whole.size() - 40);
    ASSERT_TRUE(gamewriter::writeFile(file("models/cut.4ds").toStdString(), whole));
    r = run({"check", "--data", dir.path(), "models/cut.4ds"});
    EXPECT_EQ(r.out.count("The file ends early"), 1) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("ERROR: 4ds Model: \"cut.4ds\": The file ends early")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("Read beyond end of file")) << r.out.toStdString();
    EXPECT_EQ(run({"check", "--strict", "--data", dir.path(), "models/cut.4ds"}).status, 1);
    gamewriter::fourds::Model empty;
    empty.meshes = {quad("q", 1, 0)};
    // Keeps the level of detail but takes away its groups, which gives a warning and no error.
    // This model therefore tells the two modes apart: status 0 in a normal check and 1 with
    // --strict.
    empty.meshes[0].lods[0].groups.clear(); // "Hasn't any material groups": a warning only
    writeModel("models/warned.4ds", empty);
    r = run({"check", "--data", dir.path(), "models/warned.4ds"});
    EXPECT_TRUE(r.out.contains("WARNING")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("ERROR")) << r.out.toStdString();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(run({"check", "--strict", "--data", dir.path(), "models/warned.4ds"}).status, 1);

    // A data folder that is not there is said so, rather than every file failing.
    r = run({"check", "--data", "/nonexistent", "models/good.4ds"});
    EXPECT_EQ(r.status, 1);
    // The message is looked for on standard error, not among the check lines, because it concerns
    // the command's setting and not a checked file.
    EXPECT_TRUE(r.errors.contains("ERROR: The game data folder does not exist: \"/nonexistent\"!"))
        << r.errors.toStdString();
}

// File names are bytes: one that is not valid UTF-8, or that holds a backslash (a
// plain character in a Linux name), opens as it is.
TEST_F(CliTest, FileNamesKeepTheirBytes)
{
    Model good;
    good.meshes = {quad("q", 1, 0)};
    const std::string root = dir.path().toStdString();
    // The byte after \"caf\" is a lone 0xe9, which is not valid UTF-8. Paths are built with
    // std::string here so that no text conversion can touch that byte before it reaches the file
    // system.
    ASSERT_TRUE(gamewriter::writeFile(root + "/models/caf\xe9.4ds", write(good)));
    ::mkdir((root + "/odd\\dir").c_str(), 0755);
    ASSERT_TRUE(gamewriter::writeFile(root + "/odd\\dir/back\\slash.4ds", write(good)));
    // A shell is used instead of run() because the arguments must arrive as raw bytes, and QString
    // arguments would pass through an encoding step. The single quotes keep the shell from
    // treating the backslashes as escapes.
    const std::string command = "cd '" + root + "' && '" QUARLOW_CLI "' check --strict --data . " +
                                "'models/caf\xe9.4ds' 'odd\\dir/back\\slash.4ds' >/dev/null 2>&1";
    // std::system returns the shell's wait status, which is 0 only when both `cd` and the program
    // succeeded. With --strict even a warning about one of the two names would make it fail.
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// A name read from a file cannot forge a line: its line break is shown escaped, in the
// command's output and on standard error alike.
TEST_F(CliTest, ANameWithALineBreakForgesNoLine)
{
    Model model;
    model.materials.resize(1);
    // Besides the line break the name contains %n and %s. They must come out unchanged, which also
    // shows that the name is printed as data and not used as a format string.
    model.materials[0].diffuseName = "nl\nERROR: injected line %n%s.bmp";
    model.meshes = {box("box", 1, 1)};
    writeModel("models/forged.4ds", model);
    const CliRun checked = run({"check", file("models/forged.4ds")});
    // Each stream is split at real line feeds and no piece may begin with the injected text.
    // Searching the whole stream for that text would not work, since it does appear, escaped,
    // inside a legitimate line.
    for (const QByteArray &stream : {checked.out, checked.errors})
        for (const QByteArray &line : stream.split('\n'))
            EXPECT_FALSE(line.startsWith("ERROR: injected")) << stream.toStdString();
    EXPECT_TRUE(checked.out.contains("nl\\nERROR: injected line %n%s.bmp")) << checked.out.toStdString();
    // Nor can an output name given on the command line, in the line that says it was written.
    // Nor in the line that refuses it.
    for (const QString &folder : {exports.path(), dir.path()}) {
        // The local variable hides the fixture's exported() until the end of the loop body. Both
        // folders get the same odd file name: the export succeeds in the exports folder and is
        // refused in the test's own folder, which holds the models/ folder of the input.
        const CliRun exported = run(
            {"export", "-o", folder + "/a\nERROR: forged.glb", "--no-textures", file("models/forged.4ds")});
        EXPECT_EQ(exported.status, folder == dir.path() ? 1 : 0) << exported.errors.toStdString();
        for (const QByteArray &line : exported.errors.split('\n'))
            EXPECT_FALSE(line.startsWith("ERROR: forged")) << exported.errors.toStdString();
        EXPECT_TRUE(exported.errors.contains("a\\nERROR: forged.glb")) << exported.errors.toStdString();
    }
}

TEST_F(CliTest, UsageErrors)
{
    // Status 2 is kept for a wrong command line, so scripts can tell it from status 1, where the
    // command was understood and the work failed. None of the files named in this test exist, so
    // these refusals must come before any file is opened.
    EXPECT_EQ(run({}).status, 2);
    EXPECT_EQ(run({"check"}).status, 2);
    EXPECT_EQ(run({"frobnicate", "x.4ds"}).status, 2);
    EXPECT_EQ(run({"info", "a.4ds", "b.4ds"}).status, 2);
    // A wrong argument is named before the usage text; numbers must be finite.
    const struct {
        // `named` is the message expected directly after the program's name. Looking for it with
        // that prefix makes sure it is an error line and not a passage of the usage text that
        // reads alike.
        QStringList arguments;
        const char *named;
    } wrong[] = {
        {{"render", "--camera", "nan,0,0,0,0", "-o", "x.png", "m.4ds"}, "--camera wants five finite numbers"},
        {{"render", "--camera", "1,2,3", "-o", "x.png", "m.4ds"}, "--camera wants five finite numbers"},
        {{"render", "--size", "big", "-o", "x.png", "m.4ds"}, "--size wants WxH: big"},
        {{"render", "m.4ds"}, "render needs -o OUT.png"},
        {{"pick", "missions/m/scene2.bin"}, "pick needs --at X,Y"},
        {{"render", "--set", "nokey", "-o", "x.png", "m.4ds"}, "--set wants Section/Key=Value: nokey"},
        {{"info", "--anim", "a.5ds", "--time", "nan", "m.4ds"}, "--time wants seconds from 0 to 999999: nan"},
        {{"info", "--time", "1", "m.4ds"}, "--time is the moment of --anim"},
        {{"info", "--anim", "a.5ds", "--anim", "b.5ds", "m.4ds"},
         "info poses one animation: --anim is given 2 times"},
        {{"check", "--anim", "a.5ds", "m.4ds"}, "--anim is for info, render and export"},
        {{"info", "--anim", "a.5ds", "missions/m/scene2.bin"}, "--anim is for a model"},
        {{"render", "--anim", "a.5ds", "-o", "x.png", "missions/m/scene2.bin"}, "--anim is for a model"},
        {{"export", "--merge", "-o", "x.glb", "m.4ds"}, "--merge joins a mission's placed models"},
        {{"export", "--navigation", "-o", "x.glb", "m.4ds"},
         "--navigation adds a mission's navigation files"},
        {{"export", "--lods", "bad", "-o", "x.glb", "m.4ds"}, "--lods wants all or first: bad"},
        {{"export", "m.4ds"}, "export needs -o OUT.glb|OUT.gltf"},
        {{"bench", "--frames", "0", "missions/m/scene2.bin"}, "--frames wants 1 to 100000: 0"},
        {{"bench", "m.4ds"}, "bench takes a mission (scene2.bin)"},
        {{"extract", "--json", "-o", "out"}, "extract writes files: --json is for list"},
        {{"extract"}, "extract needs -o OUTDIR"},
    };
    // The failure message shows only the first 200 characters because the usage text follows the
    // error and would bury it.
    for (const auto &w : wrong) {
        const CliRun refused = run(w.arguments);
        EXPECT_EQ(refused.status, 2) << w.named;
        EXPECT_TRUE(refused.errors.contains(QByteArray("quarlow-cli: ") + w.named))
            << refused.errors.left(200).toStdString();
    }
    // Help that was asked for is a success and goes to standard output; usage shown because of a
    // mistake is looked for on standard error instead.
    const CliRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: quarlow-cli")) << help.out.toStdString();
    // The pattern is a line break, two blanks, the name and a blank. Only an entry at the start of
    // its own help line fits it; a mention in the middle of some other text does not count.
    for (const char *command : {"check", "info", "bench", "list", "extract", "render", "pick", "export"})
        EXPECT_TRUE(help.out.contains(QByteArray("\n  ") + command + " ")) << command;
    for (const char *option : {"--anim", "--time", "--records", "--merge", "--strict"})
        EXPECT_TRUE(help.out.contains(QByteArray("\n  ") + option + " ")) << option;
}

TEST_F(CliTest, InfoDescribesTheModel)
{
    // Builds one mesh of each sort that info describes differently, then checks the counts and
    // fields in the printed JSON. The order of the meshes matters, since the expectations address
    // them by their index.
    Model model;
    Material m;
    m.flags = 0x40000000; // alpha map
    m.diffuseName = "crate.bmp";
    m.alphaName = "crate_a.bmp";
    m.opacity = 0.5f;
    model.materials = {m};
    Mesh crate = box("crate", 1, 1);
    // Moved by 2 in x so that the bounds can tell position from size: the box reaches 1 to each
    // side, so the largest x is 2 + 1 = 3 while the smallest y stays at -1.
    crate.position = {2, 0, 0};
    Mesh glow;
    glow.name = "flare";
    glow.visualType = 6;
    // Parents are numbered from 1 in the order of the list, so this is the crate, and 0 stands for
    // no parent. Inserting a mesh before the crate would change what the number refers to.
    glow.parent = 1;
    glow.glows = {{0.5f, 1}, {1.0f, 0}};
    Mesh sector;
    sector.type = 5;
    sector.name = "room";
    sector.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    sector.faces = {{0, 1, 2}};
    // Two portals are made but only the first gets vertices, so the count of 2 shows that an empty
    // portal is counted as well.
    sector.portals.resize(2);
    sector.portals[0].vertices = {{0, 0, 0}, {1, 1, 1}};
    Mesh target;
    target.type = 7;
    target.links = {1, 2, 3};
    Mesh bone;
    bone.type = 10;
    bone.boneId = 7;
    model.meshes = {crate, glow, sector, target, bone};
    writeModel("models/crate.4ds", model);

    const CliRun r = run({"info", "--data", dir.path(), "models/crate.4ds"});
    EXPECT_EQ(r.status, 0);
    QJsonParseError error;
    // The parse error is checked because the whole of standard output must be one JSON document. A
    // stray message line on that stream would fail here.
    const QJsonObject json = QJsonDocument::fromJson(r.out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
    EXPECT_EQ(json["file"].toString(), "crate.4ds");
    EXPECT_EQ(json["result"].toInt(), 0);
    // 29 is 0x1d, the supported version, printed as a decimal number.
    EXPECT_EQ(json["version"].toInt(), 29);
    const QJsonObject material = json["materials"].toArray()[0].toObject();
    EXPECT_EQ(material["alphaName"].toString(), "crate_a.bmp");
    EXPECT_DOUBLE_EQ(material["opacity"].toDouble(), 0.5);
    const QJsonArray meshes = json["meshes"].toArray();
    ASSERT_EQ(meshes.size(), 5);
    const QJsonObject first = meshes[0].toObject();
    EXPECT_EQ(first["name"].toString(), "crate");
    EXPECT_EQ(first["position"].toArray()[0].toDouble(), 2.0);
    // Index 3 is the w of an unrotated quaternion, so it is 1. The poses that info prints for
    // animations put w first instead, which is easy to mix up when adding a check.
    EXPECT_EQ(first["rotation"].toArray()[3].toDouble(), 1.0) << "x, y, z, w";
    const QJsonObject lod = first["lods"].toArray()[0].toObject();
    // A box has 24 vertices and not 8, because each of its 6 sides keeps 4 of its own; with 2
    // triangles a side that makes 12 faces. The material number 1 is the first material, counted
    // from 1.
    EXPECT_EQ(lod["vertices"].toInt(), 24);
    EXPECT_EQ(lod["groups"].toArray()[0].toObject()["faces"].toInt(), 12);
    EXPECT_EQ(lod["groups"].toArray()[0].toObject()["material"].toInt(), 1);
    EXPECT_EQ(meshes[1].toObject()["glows"].toInt(), 2);
    EXPECT_EQ(meshes[1].toObject()["parent"].toInt(), 1);
    EXPECT_EQ(meshes[2].toObject()["portals"].toInt(), 2);
    EXPECT_EQ(meshes[2].toObject()["sectorFaces"].toInt(), 1);
    EXPECT_EQ(meshes[3].toObject()["targetLinks"].toInt(), 3);
    EXPECT_EQ(meshes[4].toObject()["boneId"].toInt(), 7);
    const QJsonObject bounds = json["bounds"].toObject();
    EXPECT_EQ(bounds["max"].toArray()[0].toDouble(), 3.0);
    EXPECT_EQ(bounds["min"].toArray()[1].toDouble(), -1.0);
}

TEST_F(CliTest, RenderWritesAPictureAndTheFrameCounters)
{
    Model model;
    Material m;
    m.diffuseName = "wood.bmp";
    model.materials = {m};
    model.meshes = {box("crate", 1, 1)};
    writeModel("models/crate.4ds", model);
    ASSERT_TRUE(gamewriter::writeFile(file("maps/wood.bmp").toStdString(), texture(8).bytes()));

    // The counters go to standard output as JSON and the picture to the file, so both sides of one
    // run can be checked.
    CliRun r = run(
        {"render", "--data", dir.path(), "--size", "160x120", "-o", exported("out.png"), "models/crate.4ds"});
    EXPECT_EQ(r.status, 0) << r.out.toStdString();
    const QJsonObject stats = QJsonDocument::fromJson(r.out).object();
    for (const char *key : {"tris", "drawCalls", "dummies", "alphaSorted", "glows", "billboards",
                            "meshesVisible", "meshesTotal"})
        EXPECT_TRUE(stats.contains(key)) << key;
    // One box in view is 6 sides of 2 triangles, so 12. The number also shows that nothing else is
    // drawn with these default settings.
    EXPECT_EQ(stats["tris"].toInt(), 12);
    EXPECT_EQ(stats["meshesVisible"].toInt(), 1);
    const QImage picture(exported("out.png"));
    ASSERT_EQ(picture.size(), QSize(160, 120));
    // The pixel at (80, 60) is the centre of a 160 by 120 picture. The texture has full red, and
    // the limit of 150 leaves room for shading.
    const QColor middle = picture.pixelColor(80, 60);
    EXPECT_GT(middle.red(), 150) << "the orange crate fills the middle of the default view";

    r = run({"render", "--data", dir.path(), "--set", "RendererDummies/AABBs=1", "--camera", "0,0,-6,0,0",
             "-o", exported("boxes.png"), "models/crate.4ds"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(QJsonDocument::fromJson(r.out).object()["dummies"].toInt(), 2) << "mesh and model boxes";

    // The picture replaces a file at its name, never what a link there points at, and a
    // picture that cannot be written leaves nothing.
    QFile::link(file("maps/wood.bmp"), exported("linked.png"));
    // From here on the name `texture` is this file and hides the function that makes bitmaps, so
    // any further test picture has to be written before this line.
    QFile texture(file("maps/wood.bmp"));
    ASSERT_TRUE(texture.open(QIODevice::ReadOnly));
    // The bytes are read before the render and compared afterwards, because a successful-looking
    // exit status alone would not show that a write went through the link.
    const QByteArray before = texture.readAll();
    texture.close();
    r = run({"render", "--data", dir.path(), "-o", exported("linked.png"), "models/crate.4ds"});
    EXPECT_EQ(r.status, 1);
    // The line break in front is part of the check: progress text is also written to standard
    // error, and the error must begin a line of its own.
    EXPECT_TRUE(r.errors.contains("\nquarlow-cli: cannot write"))
        << "a line of its own: " << r.errors.toStdString();
    ASSERT_TRUE(texture.open(QIODevice::ReadOnly));
    EXPECT_EQ(texture.readAll(), before) << "the texture the link points at is untouched";
    r = run({"render", "--data", dir.path(), "-o", exported("missing/out.png"), "models/crate.4ds"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.errors.contains("cannot write")) << r.errors.toStdString();
    // A missing output folder is not created on the way, so a mistyped path leaves no trace.
    EXPECT_FALSE(QFileInfo::exists(exported("missing")));

    EXPECT_EQ(run({"render", "models/crate.4ds"}).status, 2) << "no output file";
    // A width of 0 fits the WxH form but is no usable size; it counts as a wrong command line and
    // gives status 2 before any file is touched.
    EXPECT_EQ(run({"render", "--size", "0x5", "-o", file("x.png"), "models/crate.4ds"}).status, 2);
    EXPECT_EQ(run({"render", "--camera", "1,2", "-o", file("x.png"), "models/crate.4ds"}).status, 2);
}

// A written mission: check prints the load's lines and exits by the mission's state,
// info describes it, render draws it through the missions' own frame.
TEST_F(CliTest, MissionsCheckInfoAndRender)
{
    namespace sc = gamewriter::scene;
    // Writes the three files of a small mission: the scene model, the objects that refer to other
    // models, and the cache of placed models. Each holds a single box or a reference to one, so
    // the counters below can be foreseen.
    QDir(dir.path()).mkpath(QStringLiteral("missions/street"));
    Model ground;
    ground.meshes = {box("ground", 4, 0)};
    writeModel(QStringLiteral("missions/street/scene.4ds"), ground);
    writeModel(QStringLiteral("models/crate.4ds"),
               Model{{'4', 'D', 'S', '\0'}, 0x1d, {0, 0}, {}, {box("crate", 1, 0)}, 0, 0, {}});
    sc::Object crate;
    crate.type = 4;
    crate.name = "crate";
    crate.model = "crate.4ds";
    crate.position = sc::Vec3{0, 5, 0};
    sc::Object lost;
    lost.type = 4;
    lost.name = "lost";
    // No object has this name, so loading reports one broken link. The status of check is still
    // expected to be 0, since the mission as a whole loads and the other object is usable.
    lost.parent = "nothing";
    sc::Scene s;
    s.objects = {crate, lost};
    ASSERT_TRUE(
        gamewriter::writeFile(file("missions/street/scene2.bin").toStdString(), sc::write(sc::scene(s))));
    std::vector<sc::Group> groups(1);
    // One placed model: position, an unturned quaternion with w first, and scale 1. It refers to
    // `crate` without an extension, while the object above writes crate.4ds; both forms are
    // accepted.
    groups[0].members = {sc::Placed{"crate", {3, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}}};
    ASSERT_TRUE(
        gamewriter::writeFile(file("missions/street/cache.bin").toStdString(), sc::write(sc::cache(groups))));

    const QString mission = file("missions/street/SCENE2.BIN");
    // Renamed to upper case so that all three commands must recognise a mission by its name
    // whatever the case of the letters.
    QFile::rename(file("missions/street/scene2.bin"), mission);
    const CliRun check = run({"check", "--data", dir.path(), mission});
    EXPECT_EQ(check.status, 0);
    EXPECT_TRUE(
        check.lines.contains("ERROR: Invalid scene object link: object: \"lost\", parent: \"nothing\"!"));
    // The closing line shows that the load ran to its end after the broken link was reported.
    EXPECT_TRUE(check.lines.contains("Done."));

    const CliRun info = run({"info", "--data", dir.path(), mission});
    EXPECT_EQ(info.status, 0);
    const QJsonObject json = QJsonDocument::fromJson(info.out).object();
    EXPECT_EQ(json["objects"].toArray().size(), 2);
    EXPECT_EQ(json["objects"].toArray()[0].toObject()["model"].toString(), "crate.4ds");
    EXPECT_EQ(json["cache"].toObject()["instances"].toInt(), 1);
    EXPECT_EQ(json["chunks"].toObject()["type"].toString(), "4c53");

    const CliRun render =
        run({"render", "--data", dir.path(), "--size", "160x120", "-o", exported("m.png"), mission});
    EXPECT_EQ(render.status, 0);
    const QJsonObject counters = QJsonDocument::fromJson(render.out).object();
    // One box alone is 12 triangles, so more than 12 means that at least two of the three sources
    // were drawn. With all three in view it would be 36.
    EXPECT_GT(counters["tris"].toInt(), 12) << "the scene model, the object and the cached crate";
    EXPECT_EQ(counters["cacheGroupsVisited"].toInt(), 1);
    EXPECT_GE(counters["octreeVisited"].toInt(), 1);
    EXPECT_FALSE(QImage(exported("m.png")).isNull());

    // With the file gone the mission cannot load at all, and that is what turns the status of
    // check into 1.
    QFile::remove(mission);
    const CliRun missing = run({"check", "--data", dir.path(), mission});
    EXPECT_EQ(missing.status, 1);
}

// The sample data: its mission loads with only the one deliberate texture error, and
// every category switch of the rollup bar changes the rendered frame.
TEST_F(CliTest, SampleMissionLoadsCleanlyAndEverySwitchShows)
{
    QProcess writer;
    writer.start(QStringLiteral(QUARLOW_MAKE_SAMPLE), {dir.path() + "/sample"});
    ASSERT_TRUE(writer.waitForFinished(60000));
    ASSERT_EQ(writer.exitCode(), 0);
    const QString data = dir.path() + "/sample";
    const QString mission = data + "/missions/sample/scene2.bin";

    // The status stays 0 although an ERROR line is printed: for a mission the status tells whether
    // it loaded, and a single unreadable texture does not prevent that.
    const CliRun check = run({"check", "--data", data, mission});
    EXPECT_EQ(check.status, 0);
    QStringList problems;
    for (const QString &line : check.lines)
        if (line.startsWith("ERROR") || line.startsWith("WARNING"))
            problems << line;
    // Comparing the filtered list with a list of one entry does two jobs: the expected line must
    // be there and no other warning or error may be.
    EXPECT_EQ(problems, QStringList{"ERROR: Unable to load texture: \"broken.bmp\" used by model: "
                                    "\"scene.4ds\"! Compressed (method 1); "
                                    "only uncompressed BMPs are read."});

    // Every call writes to the same file and loads it into memory before returning, so an earlier
    // image stays valid while the next run overwrites the file. The overlay is left out so that
    // changing statistics text cannot make two frames differ.
    auto frame = [&](const QStringList &settings) {
        QStringList arguments{"render",   "--data",    data,           "--size", "200x120",
                              "--camera", "0,0,0,0,0", "--no-overlay", "-o",     file("frame.png")};
        for (const QString &setting : settings)
            arguments << "--set" << setting;
        arguments << mission;
        EXPECT_EQ(run(arguments).status, 0);
        return QImage(file("frame.png"));
    };
    // The frame with no setting changed is the reference. It must be a readable picture, because a
    // null image would differ from any valid one and every comparison below would then pass.
    const QImage plain = frame({});
    ASSERT_FALSE(plain.isNull());
    for (const char *setting :
         {"RendererCategory/Base=0", "RendererCategory/Scene=0", "RendererCategory/Cache=0",
          "RendererShading/Lightmaps=0", "RendererShading/Fog=0", "RendererMode/Mode=2",
          "RendererScene/OctreeGrid=1", "RendererCache/Groups=1"})
        EXPECT_NE(frame({setting}), plain) << setting << " changes nothing";
}

TEST_F(CliTest, BenchMeasuresAMissionAndItsReopening)
{
    QProcess writer;
    writer.start(QStringLiteral(QUARLOW_MAKE_SAMPLE), {dir.path() + "/sample"});
    ASSERT_TRUE(writer.waitForFinished(60000));
    const QString data = dir.path() + "/sample";
    const QString mission = data + "/missions/sample/scene2.bin";
    // A wrong kind of file and a frame count of 0 are both mistakes on the command line, so they
    // end with status 2 and nothing is measured.
    EXPECT_EQ(run({"bench", "--data", data, "crate.4ds"}).status, 2) << "a mission only";
    EXPECT_EQ(run({"bench", "--frames", "0", mission}).status, 2);

    const CliRun bench =
        run({"bench", "--data", data, "--frames", "3", "--size", "160x90", "--reopen", "3", mission});
    ASSERT_EQ(bench.status, 0);
    const QJsonObject json = QJsonDocument::fromJson(bench.out).object();
    const QJsonObject load = json["loadSeconds"].toObject();
    // The five phases are parts of one load, so their sum may not exceed the total. Their
    // individual times are not checked, as they depend on the machine.
    double phases = 0;
    for (const char *phase : {"scene4ds", "scene2bin", "cacheBin", "lights", "lightmaps"}) {
        EXPECT_TRUE(load.contains(phase)) << phase;
        phases += load[phase].toDouble();
    }
    EXPECT_GT(load["total"].toDouble(), 0.0);
    EXPECT_LE(phases, load["total"].toDouble());
    // Every byte of the mission's three files and of the models it places is read once.
    const qint64 missionFiles = QFileInfo(mission).size() +
                                QFileInfo(data + "/missions/sample/scene.4ds").size() +
                                QFileInfo(data + "/missions/sample/cache.bin").size();
    // The mission's three files are a strict lower limit, because the models placed by the mission
    // are read too and are not part of this sum.
    EXPECT_GT(json["bytesRead"].toDouble(), static_cast<double>(missionFiles));
    const QJsonObject culled = json["frames"].toObject(), unculled = json["unculled"].toObject();
    EXPECT_EQ(culled["count"].toInt(), 3);
    EXPECT_GT(culled["drawCalls"].toDouble(), 0.0);
    // Without culling everything is drawn, so the number of draw calls can only be equal or
    // higher. Equality is allowed, since everything may happen to be in view.
    EXPECT_GE(unculled["drawCalls"].toDouble(), culled["drawCalls"].toDouble());
    EXPECT_GT(json["dataMB"].toDouble(), 0.0);
    // The peak covers the whole run and so cannot lie below the memory in use just after loading.
    EXPECT_GE(json["peakRssMB"].toDouble(), json["rssMB"].toObject()["loaded"].toDouble());
    // One measurement for each of the 3 reopenings asked for, so growth from one to the next can
    // be seen.
    EXPECT_EQ(json["reopenRssMB"].toArray().size(), 3);
}

// The sample packed into the game's archives only: the mission checks and renders as
// the loose sample does, and list and extract give every file back byte for byte.
TEST_F(CliTest, TheSampleFromArchivesOnlyBehavesAsTheLooseOne)
{
    // Writes the same sample twice, once as loose files and once only inside archives, and uses
    // the loose tree as the reference for everything read from the packed one.
    const QString loose = dir.path() + "/loose", packed = dir.path() + "/packed";
    for (const QStringList &arguments : {QStringList{loose}, QStringList{"--archives", packed}}) {
        QProcess writer;
        writer.start(QStringLiteral(QUARLOW_MAKE_SAMPLE), arguments);
        ASSERT_TRUE(writer.waitForFinished(60000));
        ASSERT_EQ(writer.exitCode(), 0);
    }
    EXPECT_FALSE(QDir(packed + "/missions").exists()) << "archives only";

    // Messages contain the path of the data folder, which differs between the two runs. Replacing
    // it with one word makes the outputs comparable. The text is taken by value because replace()
    // changes it in place.
    auto withoutFolder = [](QByteArray text, const QString &folder) {
        return text.replace(folder.toLocal8Bit(), "DATA");
    };
    const CliRun fromFolders = run({"check", "--data", loose, loose + "/missions/sample/scene2.bin"});
    const CliRun fromArchives = run({"check", "--data", packed, packed + "/missions/sample/scene2.bin"});
    EXPECT_EQ(fromArchives.status, 0);
    EXPECT_EQ(withoutFolder(fromArchives.out, packed), withoutFolder(fromFolders.out, loose));
    // The pictures are named after the data folders and so land beside them, not inside, where the
    // program would refuse to write.
    for (const QString &data : {loose, packed})
        EXPECT_EQ(run({"render", "--data", data, "--size", "160x120", "--no-overlay", "-o", data + ".png",
                       data + "/missions/sample/scene2.bin"})
                      .status,
                  0);
    EXPECT_EQ(QImage(packed + ".png"), QImage(loose + ".png")) << "the same frame";

    const CliRun list = run({"list", "--data", packed, "--json"});
    EXPECT_EQ(list.status, 0);
    const QJsonArray files = QJsonDocument::fromJson(list.out).array();
    // The same 25 as the number of loose files compared at the end of the test. A file added to
    // the sample changes both numbers, and they have to be changed together.
    EXPECT_EQ(files.size(), 25);
    EXPECT_TRUE(files.contains(
        QJsonObject{{"path", "MISSIONS/SAMPLE/SCENE2.BIN"},
                    {"size", static_cast<double>(QFileInfo(loose + "/missions/sample/scene2.bin").size())},
                    {"source", "A1.dta"}}));
    const CliRun models = run({"list", "--data", packed, "models/*.4ds"});
    EXPECT_EQ(models.lines.size(), 6) << models.out.toStdString();
    // Without --json each line has three fields separated by tabs: the name, the size in bytes and
    // the source.
    EXPECT_TRUE(models.lines.contains(
        "MODELS/CRATE.4DS\t" + QString::number(QFileInfo(loose + "/models/crate.4ds").size()) + "\tA2.dta"));

    const QString out = dir.path() + "/extracted";
    EXPECT_EQ(run({"extract", "--data", packed, "-o", out}).status, 0);
    int compared = 0;
    // The count goes up in the loop header, so it includes every loose file visited. It is checked
    // at the end because a loop over an empty folder would compare nothing and still pass.
    for (QDirIterator it(loose, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); ++compared) {
        const QString original = it.next();
        // The extracted files carry the archives' upper-case names, so the relative loose path is
        // converted before it is looked up: models/crate.4ds becomes MODELS/CRATE.4DS.
        QFile a(original), b(out + "/" + QDir(loose).relativeFilePath(original).toUpper());
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) << b.fileName().toStdString();
        EXPECT_EQ(a.readAll(), b.readAll()) << original.toStdString();
    }
    EXPECT_EQ(compared, 25);
}

// What the game's own files do by design is no error, and quoted patterns reach files
// that exist only inside the data folder's archives.
TEST_F(CliTest, TheGamesOwnQuirksCheckCleanFromArchives)
{
    namespace sc = gamewriter::scene;
    namespace fd = gamewriter::fiveds;
    Model shortOne, shortTwo, spare;
    shortOne.meshes = shortTwo.meshes = spare.meshes = {quad("q", 1, 0)};
    // The value is the number of bytes left off the end of the written file; info reports it below
    // as missingEndBytes, with 2 for the second model.
    shortOne.endsEarly = 1;
    shortTwo.endsEarly = 2;
    spare.spare.assign(30000, 0);
    gamewriter::Bmp old = texture(8), wide = texture(8);
    // Only the stored depth changes for this picture. The other one also gets a width of 12, so
    // its pixels are resized to 12 * 8 to match before it is written.
    old.bitsPerPixel = 16; // 5-5-5
    wide.width = 12;       // no power of two
    wide.bitsPerPixel = 16;
    wide.compression = 3; // 5-6-5 by its masks
    wide.pixels.resize(12 * 8, 0x336699);
    fd::Animation walk = fd::withSecondSkeleton(fd::walk());
    // The animation is written once just to learn its length, and the size field is then set to a
    // value 6 too high for the file. Check must report the mismatch as a warning and still read
    // the animation.
    walk.payloadSize = static_cast<std::uint32_t>(fd::write(walk).size() - 18 + 6);
    Model scene;
    scene.materials.resize(1);
    scene.meshes = {quad("wall", 1, 1)};
    sc::Object wall;
    wall.name = "wall";
    wall.lightmap = sc::Lightmap{1, {sc::LightmapLevel{0x21, 1, 1, {}}}}; // an empty level
    sc::Scene lit;
    lit.objects = {wall};
    const gamewriter::dta::Options options = retailA2();
    // Names are stored with backslashes and in capitals, as in the archives. The patterns below
    // use forward slashes and small letters, so the matching has to bridge both differences.
    const std::vector<gamewriter::dta::File> files = {
        {"MODELS\\SHORT1.4DS", write(shortOne)},
        {"MODELS\\SHORT2.4DS", write(shortTwo)},
        {"MODELS\\SPARE.4DS", write(spare)},
        {"MODELS\\MAN.4DS", write(character("old16.bmp"))},
        {"MAPS\\OLD16.BMP", old.bytes()},
        {"MAPS\\WIDE565.BMP", wide.bytes()},
        {"ANIMS\\WALK.5DS", fd::write(walk)},
        {"MISSIONS\\LIT\\SCENE.4DS", write(scene)},
        {"MISSIONS\\LIT\\SCENE2.BIN", sc::write(sc::scene(lit))}};
    ASSERT_TRUE(gamewriter::writeFile(file("A2.dta").toStdString(), gamewriter::dta::write(files, options)));

    // No loose file exists, so each pattern can only be satisfied from the archive. The program
    // expands the patterns itself; no shell takes part in this call.
    CliRun r = run({"check", "--data", dir.path(), "models/*.4ds", "maps/*.bmp", "anims/*.5ds",
                    "missions/*/scene2.bin"});
    EXPECT_EQ(r.status, 0) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("ERROR")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("Unknown kind of file")) << r.out.toStdString();
    // Compared in small letters because the file names in the messages come from the archive and
    // are in capitals there.
    EXPECT_TRUE(r.out.toLower().contains("warning: texture: \"wide565.bmp\"")) << r.out.toStdString();
    EXPECT_TRUE(
        r.out.toLower().contains("warning: 5ds animation: \"walk.5ds\": its header claims a payload of"))
        << r.out.toStdString();

    // A pattern is fine for a command that takes one file as long as it matches one file. The last
    // line of this test uses a pattern that matches several and expects status 2.
    r = run({"info", "--data", dir.path(), "models/short2*"});
    EXPECT_EQ(r.status, 0) << r.errors.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(r.out).object()["missingEndBytes"].toInt(), 2);
    // A model with both skeletons' walk: one warning with the count, the names in info.
    r = run({"info", "--data", dir.path(), "--anim", "ANIMS/walk.5ds", "models/man.4ds"});
    EXPECT_EQ(r.status, 0) << r.errors.toStdString();
    // One warning must cover all the unused tracks. The second skeleton adds tracks whose frames
    // this model does not have, and the JSON lists their 10 names.
    EXPECT_EQ(r.errors.count("drive no frame"), 1) << r.errors.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(r.out).object()["unmatched"].toArray().size(), 10);

    // A pattern without a match is an error and not an empty success, so a mistyped one is noticed
    // in a script.
    r = run({"check", "--data", dir.path(), "models/none*.4ds"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.contains("ERROR: No file of the game data folder matches: \"models/none*.4ds\"!"))
        << r.out.toStdString();
    EXPECT_EQ(run({"info", "--data", dir.path(), "models/*.4ds"}).status, 2) << "info takes one file";
}

// An archive may name anything; extracting never writes outside the output folder.
TEST_F(CliTest, ExtractRefusesNamesThatLeaveTheOutputFolder)
{
    const gamewriter::dta::Options options = retailA2();
    // Three cases: a name that climbs out with \"..\", one that begins with a drive, and an
    // ordinary one that must still be extracted in the same run.
    const std::vector<gamewriter::dta::File> files = {
        {"..\\..\\ESCAPED.TXT", {'x'}}, {"C:\\WINDOWS\\X.TXT", {'y'}}, {"MODELS\\FINE.4DS", {'z'}}};
    ASSERT_TRUE(gamewriter::writeFile(file("A2.dta").toStdString(), gamewriter::dta::write(files, options)));
    // The output folder lies two levels below the test's folder on purpose. Followed literally,
    // ../../ESCAPED.TXT would end up as ESCAPED.TXT directly in the test's folder, and that is the
    // place examined below.
    const QString out = dir.path() + "/a/b";
    const CliRun r = run({"extract", "--data", dir.path(), "-o", out});
    // Refusing some of the names gives status 1 even though the remaining file was extracted.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.errors.contains(
        "ERROR: Refused to extract: \"../../ESCAPED.TXT\": the name leads out of the output folder!"))
        << r.errors.toStdString();
    EXPECT_TRUE(r.errors.contains("ERROR: Refused to extract: \"C:/WINDOWS/X.TXT\""))
        << r.errors.toStdString();
    EXPECT_FALSE(QFile::exists(dir.path() + "/ESCAPED.TXT"));
    EXPECT_TRUE(QFile::exists(out + "/MODELS/FINE.4DS"));
}

// Extracting never writes through what is planted in the output folder: a folder or a
// file that is a link (dangling or not) is refused and its target left alone, a FIFO at
// a file's name is refused without blocking, and the rest is extracted.
TEST_F(CliTest, ExtractWritesNothingThroughLinksOrFifos)
{
    const gamewriter::dta::Options options = retailA2();
    // Four files of one byte each. The first three will each meet a different obstacle in the
    // output folder, and the last has a free path and shows that the rest of the work goes on.
    const std::vector<gamewriter::dta::File> files = {{"MODELS\\LINKED.4DS", {'a'}},
                                                      {"MODELS\\DANGLING.4DS", {'b'}},
                                                      {"MODELS\\FIFO.4DS", {'c'}},
                                                      {"MAPS\\FINE.BMP", {'d'}}};
    ASSERT_TRUE(gamewriter::writeFile(file("A2.dta").toStdString(), gamewriter::dta::write(files, options)));
    QTemporaryDir elsewhere; // outside the data folder, which serves its loose files
    const QString victim = elsewhere.path() + "/victim";
    QDir().mkpath(victim);
    {
        // The block closes the file at its end, so the bytes are on disk before the program looks
        // at the folder.
        QFile keep(victim + "/keep.txt");
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("keep");
    }
    // Gives an empty array for a file that cannot be opened as well as for an empty one. Where
    // that difference matters, the test checks separately that the file exists.
    auto bytesOf = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    // A folder of the output that is a link to another folder.
    const QString out1 = elsewhere.path() + "/out1";
    QDir().mkpath(out1);
    // The MODELS folder itself is the link here, so every file of that folder would go through it.
    // The message has to name the folder as the reason and not the file.
    ASSERT_EQ(::symlink(victim.toLocal8Bit().constData(), (out1 + "/MODELS").toLocal8Bit().constData()), 0);
    const CliRun viaFolder = run({"extract", "--data", dir.path(), "-o", out1});
    EXPECT_EQ(viaFolder.status, 1);
    EXPECT_TRUE(viaFolder.errors.contains(
        "ERROR: Refused to extract: \"MODELS/LINKED.4DS\": \"MODELS\": it is a symbolic link!"))
        << viaFolder.errors.toStdString();
    // The target folder still holds just the file it had. A check for the extracted names alone
    // would miss a leftover under some other name.
    EXPECT_EQ(QDir(victim).entryList(QDir::Files), QStringList{"keep.txt"})
        << "nothing written in the target";
    EXPECT_EQ(bytesOf(out1 + "/MAPS/FINE.BMP"), QByteArray("d"));

    // Files of the output that are links or a FIFO.
    const QString out2 = elsewhere.path() + "/out2";
    QDir().mkpath(out2 + "/MODELS");
    // Three obstacles at file names: a link to an existing file, a link to a name that does not
    // exist, and a FIFO. Opening the dangling link for writing would create its target, and
    // opening the FIFO would wait for a reader.
    ASSERT_EQ(::symlink((victim + "/keep.txt").toLocal8Bit().constData(),
                        (out2 + "/MODELS/LINKED.4DS").toLocal8Bit().constData()),
              0);
    ASSERT_EQ(::symlink((victim + "/created.txt").toLocal8Bit().constData(),
                        (out2 + "/MODELS/DANGLING.4DS").toLocal8Bit().constData()),
              0);
    ASSERT_EQ(::mkfifo((out2 + "/MODELS/FIFO.4DS").toLocal8Bit().constData(), 0600), 0);
    // run() gives up after a minute, so an extraction that blocked on the FIFO would show up as a
    // failure and not hang the tests.
    const CliRun viaFiles = run({"extract", "--data", dir.path(), "-o", out2});
    EXPECT_EQ(viaFiles.status, 1);
    // Of the four files three are refused, which leaves the \"1 files\" of the closing message.
    for (const char *line : {"ERROR: Refused to extract: \"MODELS/LINKED.4DS\": it is a symbolic link!",
                             "ERROR: Refused to extract: \"MODELS/DANGLING.4DS\": it is a symbolic link!",
                             "ERROR: Refused to extract: \"MODELS/FIFO.4DS\": it is not a regular file!",
                             "1 files extracted to"})
        EXPECT_TRUE(viaFiles.errors.contains(line)) << line << "\n" << viaFiles.errors.toStdString();
    EXPECT_EQ(bytesOf(victim + "/keep.txt"), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo::exists(victim + "/created.txt"));
    EXPECT_TRUE(QFileInfo(out2 + "/MODELS/LINKED.4DS").isSymLink());
    EXPECT_EQ(bytesOf(out2 + "/MAPS/FINE.BMP"), QByteArray("d"));
    // Hidden files are listed too, so a temporary file whose name begins with a dot would be
    // found.
    EXPECT_EQ(QDir(out2 + "/MAPS").entryList(QDir::Files | QDir::Hidden), QStringList{"FINE.BMP"})
        << "no temporary file stays";
}

// What a link in any folder of the data folder points at outside it is neither listed
// nor extracted, as the viewer never reads it; a link that stays inside is a file as any.
TEST_F(CliTest, ListAndExtractServeNoLinkThatLeavesTheDataFolder)
{
    // The data folder is a subfolder here, so that the file the links point at can lie outside it
    // and still inside the test's own temporary folder.
    const QString data = dir.path() + "/data", secret = dir.path() + "/secret.txt";
    QDir().mkpath(data + "/missions/sample");
    QDir().mkpath(data + "/sounds");
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("secret");
        QFile inside(data + "/sounds/real.wav");
        ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
        inside.write("wave");
    }
    // Two links that lead outside, in two different folders, since the rule must hold in every
    // folder of the tree. Neither may appear in the listing or among the extracted files.
    ASSERT_EQ(::symlink(secret.toLocal8Bit().constData(),
                        (data + "/missions/sample/passwd.bin").toLocal8Bit().constData()),
              0);
    ASSERT_EQ(
        ::symlink(secret.toLocal8Bit().constData(), (data + "/sounds/host.wav").toLocal8Bit().constData()),
        0);
    // The target is given relative to the folder of the link, so it resolves to sounds/real.wav
    // and stays inside the data folder.
    ASSERT_EQ(::symlink("real.wav", (data + "/sounds/alias.wav").toLocal8Bit().constData()), 0);
    const CliRun list = run({"list", "--data", data});
    EXPECT_EQ(list.status, 0);
    // The link is listed with 4 bytes, the length of the content \"wave\" that it leads to; the
    // link's own text, real.wav, would be 8 long.
    EXPECT_EQ(list.lines, (QStringList{"sounds/alias.wav\t4\tloose", "sounds/real.wav\t4\tloose"}))
        << list.out.toStdString();
    const QString out = dir.path() + "/out";
    EXPECT_EQ(run({"extract", "--data", data, "-o", out}).status, 0);
    QStringList written;
    for (QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        written << QDir(out).relativeFilePath(it.next());
    // QDirIterator promises no particular order, so the names are sorted before they are compared
    // with a fixed list.
    written.sort();
    EXPECT_EQ(written, (QStringList{"sounds/alias.wav", "sounds/real.wav"}));
}

// A write that fails (here the file size limit, as a full disk would) leaves no partial
// file under the file's name and says the system's reason; the other files are written.
TEST_F(CliTest, AnExtractThatCannotWriteLeavesNoPartialFile)
{
    if (QStandardPaths::findExecutable(QStringLiteral("prlimit")).isEmpty())
        GTEST_SKIP() << "prlimit (util-linux) is not installed";
    // Twice the limit of 100000 bytes set below, so the write must fail partway through. The other
    // file has 3 bytes and stays far under it.
    std::vector<std::uint8_t> big(200000);
    // Fills the file with varying bytes instead of zeros. The multiplication is done before the
    // shift, and the cast keeps the lowest 8 bits.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i * 7919 >> 3);
    ASSERT_TRUE(gamewriter::writeFile(file("maps/big.bmp").toStdString(), big));
    ASSERT_TRUE(gamewriter::writeFile(file("maps/small.bmp").toStdString(), {1, 2, 3}));
    const QString out = dir.path() + "/out";
    QProcess process;
    // prlimit sets the limit for the program it starts and not for the test process. A write
    // beyond the limit raises SIGXFSZ, which ends a process by default, so the expected message
    // can only appear if the program keeps that signal from killing it.
    process.start("prlimit", {"--fsize=100000", QStringLiteral(QUARLOW_CLI), "extract", "--data", dir.path(),
                              "-o", out, "maps/*"});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QByteArray errors = process.readAllStandardError();
    EXPECT_EQ(process.exitCode(), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains("ERROR: Unable to extract: \"maps/big.bmp\": File too large!"))
        << errors.toStdString();
    // Hidden names are included, so both a truncated big.bmp and a forgotten temporary file would
    // fail this comparison.
    EXPECT_EQ(QDir(out + "/maps").entryList(QDir::Files | QDir::Hidden), QStringList{"small.bmp"});
}

// Archives of another release open with the keys the settings give: the viewer's
// settings.ini beside the program, or --set, for every command.
TEST_F(CliTest, EveryCommandTakesTheArchiveKeysOfTheSettings)
{
    // Keys chosen for this test, which the program cannot know. The archive opens only when the
    // same two numbers arrive through a setting.
    gamewriter::dta::Options options;
    options.k1 = 0x11223344;
    options.k2 = 0x55667788;
    Model box1;
    box1.meshes = {box("box", 1, 0)};
    const std::vector<std::uint8_t> model = write(box1);
    ASSERT_TRUE(gamewriter::writeFile(file("A2.dta").toStdString(),
                                      gamewriter::dta::write({{"MODELS\\OTHER.4DS", model}}, options)));
    // The same two numbers as hexadecimal text, without a prefix and separated by a blank. The
    // settings file further down writes them with 0x and a comma, so both spellings are covered.
    const QString keys = QStringLiteral("Archives/A2=11223344 55667788");
    // Without the keys nothing can be listed. The error goes to standard error and the list stays
    // empty: the archive file itself must not be shown as if it were loose data.
    const CliRun without = run({"list", "--data", dir.path()});
    EXPECT_EQ(without.lines, QStringList()) << "the archive is no data file, whether it opens or not";
    EXPECT_TRUE(without.errors.contains("ERROR: Archive: \"A2.dta\"")) << without.errors.toStdString();
    const CliRun listed = run({"list", "--data", dir.path(), "--set", keys});
    EXPECT_EQ(listed.lines, QStringList{"MODELS/OTHER.4DS\t" + QString::number(model.size()) + "\tA2.dta"})
        << listed.errors.toStdString();
    // Run without a display, which also shows that the keys reach the check command on its path
    // without graphics.
    EXPECT_EQ(run({"check", "--data", dir.path(), "models/other.4ds"}, false).status, 1);
    EXPECT_EQ(run({"check", "--data", dir.path(), "--set", keys, "models/other.4ds"}, false).status, 0);
    EXPECT_EQ(run({"extract", "--data", dir.path(), "--set", keys, "-o", file("out")}).status, 0);
    EXPECT_TRUE(QFileInfo::exists(file("out/MODELS/OTHER.4DS")));

    // The same keys from a settings.ini beside the program (a copy of it, here).
    const QString program = dir.path() + "/bin/quarlow-cli";
    QDir().mkpath(dir.path() + "/bin");
    // Settings are looked for beside the program, so the test gives a copy a folder of its own and
    // leaves the built program's folder alone. QFile::copy keeps the permissions, so the copy can
    // be run.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUARLOW_CLI), program));
    {
        QFile ini(dir.path() + "/bin/settings.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Archives]\nA2=0x11223344,0x55667788\n");
    }
    // run() always starts the built program, so the copy needs a process of its own. This one
    // inherits the working folder of the tests; the model is found through --data.
    QProcess process;
    process.start(program, {"info", "--data", dir.path(), "models/other.4ds"});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(process.readAllStandardOutput()).object()["meshes"].toArray().size(),
              1);
}

// Folders and files named in bytes that are no UTF-8 (an old Windows disk's names) are
// read and written under their own names; JSON shows those bytes escaped, and the files
// beside a .gltf take a name every glTF reader can open.
TEST_F(CliTest, NamesThatAreNoUtf8AreKeptAsTheyAre)
{
    // decodeName turns raw bytes into a QString that Qt can turn back into the same bytes for a
    // file name. Building the string with fromUtf8 would lose the 0xff, which is not valid UTF-8.
    const QString odd = dir.path() + "/" + QFile::decodeName("d\xffx");
    ASSERT_NO_FATAL_FAILURE(writeSample({}, QFile::decodeName("d\xffx")));
    ASSERT_TRUE(QFileInfo(odd + "/missions/sample/scene2.bin").isFile());
    // A second copy of a texture under a name with a lone 0xe9, used only for the listing at the
    // end of the test.
    ASSERT_TRUE(QFile::copy(odd + "/maps/brick.bmp", odd + "/maps/" + QFile::decodeName("n\xe9.bmp")));
    const QString mission = odd + "/missions/sample/scene2.bin";
    // This output name is valid UTF-8 with an accented letter, in contrast to the other names
    // here, so the ordinary non-ASCII case is covered in the same run.
    const CliRun frame = run(
        {"render", "--data", odd, "--size", "64x48", "-o", exports.path() + "/fr\xc3\xa9me.png", mission});
    EXPECT_EQ(frame.status, 0) << frame.errors.toStdString();
    EXPECT_FALSE(QImage(exports.path() + "/fr\xc3\xa9me.png").isNull());
    const QString oddOut = exports.path() + "/" + QFile::decodeName("o\xff");
    ASSERT_TRUE(QDir().mkpath(oddOut));
    const QString gltf = oddOut + "/" + QFile::decodeName("st\xe9.gltf");
    const CliRun written = run({"export", "--data", odd, "-o", gltf, mission});
    EXPECT_EQ(written.status, 0) << written.errors.toStdString();
    QFile json(gltf);
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QJsonObject document = QJsonDocument::fromJson(json.readAll()).object();
    // Two escapes follow each other. The byte 0xe9 becomes the three characters %e9 in the name of
    // the companion file, and in the URI that percent sign is written as %25. A reader that
    // decodes the URI once therefore finds st%e9.bin.
    EXPECT_EQ(document["buffers"].toArray()[0].toObject()["uri"].toString(), QStringLiteral("st%25e9.bin"));
    EXPECT_TRUE(QFileInfo(oddOut + "/st%e9.bin").isFile());
    const CliRun listed = run({"list", "--data", odd, "--json", "maps/n*"});
    QJsonParseError error;
    const QJsonArray files = QJsonDocument::fromJson(listed.out, &error).array();
    EXPECT_EQ(error.error, QJsonParseError::NoError);
    ASSERT_EQ(files.size(), 1) << listed.out.toStdString();
    // The string holds a backslash, an x and two hexadecimal digits as plain characters. This
    // keeps the JSON valid although the real name is not.
    EXPECT_EQ(files[0].toObject()["path"].toString(), QStringLiteral("maps/n\\xe9.bmp"));
}

// The sample mission's check.bin, road.bin and tree.klz, as our writer made them:
// info gives their exact counts and the readings used, check reads them, and a damaged
// one is one line naming it.
TEST_F(CliTest, InfoCountsTheSamplesNavigationFiles)
{
    ASSERT_NO_FATAL_FAILURE(writeSample());
    const QString mission = dir.path() + "/sample/missions/sample/";
    const CliRun check = run({"info", mission + "check.bin"});
    ASSERT_EQ(check.status, 0) << check.errors.toStdString();
    const QJsonObject graph = QJsonDocument::fromJson(check.out).object();
    // The numbers must add up: 18 + 10 + 3 + 1 + 1 = 33 points and 17 + 8 + 3 + 1 = 29 connections
    // by kind. A change to the sample's graph has to keep the totals and the tables below in step.
    EXPECT_EQ(graph["points"].toInt(), 33);
    EXPECT_EQ(graph["connections"].toInt(), 29) << "each pair once";
    EXPECT_EQ(graph["connectionsStored"].toInt(), 58);
    EXPECT_EQ(graph["oneWay"].toInt(), 8);
    EXPECT_EQ(graph["neighbourReading"].toString(), "id");
    EXPECT_EQ(graph["pointsByKind"].toObject(),
              (QJsonObject{{"pedestrian", 18}, {"ai", 10}, {"rail", 3}, {"station", 1}, {"special", 1}}));
    EXPECT_EQ(graph["connectionsByKind"].toObject(),
              (QJsonObject{{"pedestrian", 17}, {"ai", 8}, {"rail", 3}, {"special", 1}}));

    // --records adds the individual entries to the counts; without it the output has the totals
    // alone. Links between the entries appear as text such as \"crossing 0\", counted from 0.
    const CliRun road = run({"info", "--records", mission + "road.bin"});
    ASSERT_EQ(road.status, 0) << road.errors.toStdString();
    const QJsonObject network = QJsonDocument::fromJson(road.out).object();
    EXPECT_EQ(network["crossings"].toInt(), 2);
    EXPECT_EQ(network["roadPoints"].toInt(), 5);
    EXPECT_EQ(network["trafficLights"].toInt(), 1);
    EXPECT_EQ(network["dangling"].toInt(), 0);
    const QJsonArray points = network["records"].toObject()["roadPoints"].toArray();
    ASSERT_EQ(points.size(), 5);
    EXPECT_EQ(points[0].toObject()["previous"].toString(), "crossing 0");
    EXPECT_EQ(points[0].toObject()["next"].toString(), "road point 1");
    EXPECT_DOUBLE_EQ(points[4].toObject()["speedKmh"].toDouble(), 28.8);

    const CliRun tree = run({"info", mission + "tree.klz"});
    ASSERT_EQ(tree.status, 0) << tree.errors.toStdString();
    const QJsonObject collision = QJsonDocument::fromJson(tree.out).object();
    EXPECT_EQ(collision["primitives"].toObject(), (QJsonObject{{"triangles", 2},
                                                               {"boxes", 2},
                                                               {"orientedBoxes", 1},
                                                               {"extendedBoxes", 1},
                                                               {"spheres", 1},
                                                               {"cylinders", 1}}));
    EXPECT_EQ(collision["links"].toInt(), 6);
    EXPECT_TRUE(collision["readings"].toObject().contains("cellTop"));

    EXPECT_EQ(run({"check", mission + "check.bin", mission + "road.bin", mission + "tree.klz"}).status, 0);
    QFile cut(mission + "road.bin");
    // ReadWrite keeps the content, whereas opening with WriteOnly alone would empty the file. It
    // is then cut to 100 bytes, which leaves the number of crossings readable but not the
    // crossings themselves.
    ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
    cut.resize(100);
    cut.close();
    const CliRun damaged = run({"check", mission + "road.bin"});
    EXPECT_EQ(damaged.status, 1);
    // Exactly one line: after the first failure the reader must not go on and report more.
    EXPECT_EQ(damaged.lines,
              QStringList{"ERROR: road.bin: \"road.bin\": The file ends before its 2 crossings!"});
}

// In a view narrower than its longest line the overlay starts at the left edge, so no
// line loses its beginning.
TEST_F(CliTest, TheOverlayOfANarrowViewStartsAtTheLeftEdge)
{
    QProcess writer;
    writer.start(QStringLiteral(QUARLOW_MAKE_SAMPLE), {dir.path() + "/sample"});
    ASSERT_TRUE(writer.waitForFinished(60000));
    const QString data = dir.path() + "/sample", mission = data + "/missions/sample/scene2.bin";
    // Renders the same view with and without the overlay, so any pixel that differs belongs to the
    // text and the scene itself cancels out.
    for (const char *picture : {"with.png", "without.png"}) {
        QStringList arguments{"render", "--data", data, "--size", "640x400", "-o", file(picture), mission};
        if (QByteArray(picture) == "without.png")
            arguments << "--no-overlay";
        ASSERT_EQ(run(arguments).status, 0);
    }
    const QImage with(file("with.png")), without(file("without.png"));
    ASSERT_EQ(with.size(), QSize(640, 400));
    // The third line ("SceneOctree: ...") is far shorter than the view: drawn from the
    // right edge it would leave the left edge bare.
    int textPixels = 0;
    // Rows 28 to 41 are the third band of 14 rows, and the first 48 columns are the left edge. Of
    // these 672 pixels more than 20 must differ, which is enough for some letters and more than a
    // stray pixel.
    for (int y = 28; y < 42; ++y)
        for (int x = 0; x < 48; ++x)
            textPixels += with.pixel(x, y) != without.pixel(x, y) ? 1 : 0;
    EXPECT_GT(textPixels, 20);
}

namespace {

// Ambient, diffuse and emission get the same colour, so a side keeps close to that colour
// whichever way it faces. This is what allows a test to tell from a pixel which box was drawn
// there.
Model flatBox(const std::string &name, float half, Vec3 colour)
{
    Material flat;
    flat.ambient = flat.diffuse = flat.emission = colour;
    Model m;
    m.materials = {flat};
    // The box uses material 1, the only one in the list, since numbering starts at 1.
    m.meshes = {box(name, half, 1)};
    return m;
}

} // namespace

// Boxes in front of each other, as scene objects and as placed models: at every box's
// pixels of the frame render draws, pick names that box, from the front and from behind.
TEST_F(CliTest, PickNamesTheBoxRenderDrewAtThePixel)
{
    namespace sc = gamewriter::scene;
    // Asks two independent paths the same question. Render shows by its colour which box is in
    // front at a pixel, pick names the box by calculation, and the test compares the two over a
    // grid of pixels from two cameras.
    QDir(dir.path()).mkpath(QStringLiteral("missions/boxes"));
    writeModel("models/red.4ds", flatBox("redbox", 1, {1, 0, 0}));
    writeModel("models/green.4ds", flatBox("greenbox", 1.5f, {0, 1, 0}));
    writeModel("models/blue.4ds", flatBox("bluebox", 1, {0, 0, 1}));
    writeModel("models/yellow.4ds", flatBox("yellowbox", 1.5f, {1, 1, 0}));
    sc::Object red, green;
    red.type = green.type = 4;
    red.name = "Red";
    red.model = "red";
    red.position = sc::Vec3{0, 0, 0};
    green.name = "Green";
    green.model = "green";
    // Larger than the red box, farther from the first camera and set off to one side, so it is
    // partly covered and partly visible. From behind the order is reversed, and the larger box
    // covers most of the smaller one.
    green.position = sc::Vec3{1, 1, 5};
    sc::Scene s;
    s.objects = {red, green};
    const std::string mission = file("missions/boxes/").toStdString();
    ASSERT_TRUE(gamewriter::writeFile(mission + "scene2.bin", sc::write(sc::scene(s))));
    std::vector<sc::Group> groups(1);
    groups[0].name = "Street";
    // The same arrangement for models placed by the cache: the larger yellow box stands behind the
    // blue one and is shifted. With both pairs, hits on scene objects and on cache models are
    // covered.
    groups[0].members = {sc::Placed{"blue", {-3.5f, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}},
                         sc::Placed{"yellow", {-4.5f, -1, 5}, {1, 0, 0, 0}, {1, 1, 1}}};
    ASSERT_TRUE(gamewriter::writeFile(mission + "cache.bin", sc::write(sc::cache(groups))));

    // The name each colour stands for, as pick gives it.
    const std::map<QRgb, QString> names{{qRgb(255, 0, 0), "scene Red"},
                                        {qRgb(0, 255, 0), "scene Green"},
                                        {qRgb(0, 0, 255), "cache blue"},
                                        {qRgb(255, 255, 0), "cache yellow"}};
    // Turns a pixel into the name that pick should give. Each channel may be off by less than 100,
    // so shading is tolerated, while a mixed edge colour such as (128, 128, 0) is 127 away from
    // red and fits nothing: it becomes \"?\". Almost black pixels are the background.
    auto nameOf = [&](QRgb pixel) {
        QString best = "?";
        for (const auto &entry : names)
            if (std::abs(qRed(pixel) - qRed(entry.first)) < 100 &&
                std::abs(qGreen(pixel) - qGreen(entry.first)) < 100 &&
                std::abs(qBlue(pixel) - qBlue(entry.first)) < 100)
                best = entry.second;
        return qGray(pixel) < 10 ? QString("nothing") : best;
    };
    std::map<QString, int> named;
    // The second camera stands on the far side at z = 15 and is turned by 180 degrees, so what was
    // in front is now behind.
    for (const QString &camera : {QStringLiteral("0,0,-10,0,0"), QStringLiteral("0.5,0,15,0,180")}) {
        const CliRun frame =
            run({"render", "--data", dir.path(), "--no-overlay", "--size", "160x120", "--camera", camera,
                 "-o", exported("frame.png"), file("missions/boxes/scene2.bin")});
        ASSERT_EQ(frame.status, 0) << frame.errors.toStdString();
        const QImage image(exported("frame.png"));
        ASSERT_EQ(image.size(), QSize(160, 120));
        // Pixels inside a colour's area (their neighbours the same), every fourth.
        QStringList at, expected;
        for (int y = 4; y < 116; y += 4)
            for (int x = 4; x < 156; x += 4) {
                const QString here = nameOf(image.pixel(x, y));
                // Pixels near an outline are left out: render and pick may round differently
                // there, and one pixel would decide the test. The four neighbours two pixels away
                // must have the same name; the loop limits keep them inside the picture.
                if (here == "?" || nameOf(image.pixel(x - 2, y)) != here ||
                    nameOf(image.pixel(x + 2, y)) != here || nameOf(image.pixel(x, y - 2)) != here ||
                    nameOf(image.pixel(x, y + 2)) != here)
                    continue;
                // Adds two arguments for each pixel, so the coordinates of pixel i are at index 2
                // * i + 1, as used in the failure message below.
                at << "--at" << QString("%1,%2").arg(x).arg(y);
                expected << here;
            }
        const CliRun picked =
            run(QStringList{"pick", "--data", dir.path(), "--size", "160x120", "--camera", camera} + at +
                QStringList{file("missions/boxes/scene2.bin")});
        ASSERT_EQ(picked.status, 0) << picked.errors.toStdString();
        // Pick prints one JSON line for each --at, in the order given. The sizes must agree first,
        // because the loop pairs line i with expectation i.
        ASSERT_EQ(picked.lines.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            const QJsonObject hit = QJsonDocument::fromJson(picked.lines[i].toUtf8()).object();
            const QString got = hit.value("hit").toBool()
                                    ? hit.value("kind").toString() + " " + hit.value("name").toString()
                                    : QString("nothing");
            EXPECT_EQ(got, expected[i])
                << "at " << at[2 * i + 1].toStdString() << " from " << camera.toStdString();
            // Only agreeing pixels are counted, so the check after the loop proves that every box
            // and the background were really met and not just that nothing disagreed.
            if (got == expected[i])
                ++named[got];
        }
    }
    // At least three agreeing pixels for each name over both views. If a box were hidden or out of
    // view, the comparison would have passed without ever testing it.
    for (const char *name : {"nothing", "scene Red", "scene Green", "cache blue", "cache yellow"})
        EXPECT_GT(named[name], 2) << name;
    // A hit tells where and what: the red box's front face, 9 units before the camera.
    const CliRun middle = run({"pick", "--data", dir.path(), "--size", "160x120", "--camera", "0,0,-10,0,0",
                               "--at", "80,60", file("missions/boxes/scene2.bin")});
    // The camera is at z = -10 and the front of the box, which reaches 1 to each side of the
    // origin, is at z = -1. The distance is therefore 9 and the hit lies at z = -1; the tolerance
    // allows for the pixel not being exactly in the middle.
    const QJsonObject hit = QJsonDocument::fromJson(middle.out).object();
    EXPECT_EQ(hit.value("type").toInt(), 4);
    EXPECT_EQ(hit.value("model").toString(), "red");
    EXPECT_EQ(hit.value("mesh").toString(), "redbox");
    EXPECT_NEAR(hit.value("distance").toDouble(), 9.0, 0.05);
    EXPECT_NEAR(hit.value("position").toArray().at(2).toDouble(), -1.0, 0.05);
    // Usage: a pixel outside the picture, no pixel, a model in place of a mission.
    EXPECT_EQ(run({"pick", "--size", "160x120", "--at", "160,0", file("missions/boxes/scene2.bin")}).status,
              2);
    // Three mistakes on the command line, each with status 2. In a picture 160 wide the last valid
    // x is 159, so 160 is the first value outside it.
    EXPECT_EQ(run({"pick", file("missions/boxes/scene2.bin")}).status, 2);
    EXPECT_EQ(run({"pick", "--at", "1,1", file("models/red.4ds")}).status, 2);
}

namespace {

// A .glb's JSON and its binary chunk.
struct Glb {
    QJsonObject json;
    QByteArray bin;
    // Reads a binary glTF: a 12-byte header, then chunks that each have a 4-byte length, a 4-byte
    // type and their data. False means that the file could not be opened, is no glTF or holds no
    // usable JSON. Read each file into a fresh object, because `bin` is left as it was when there
    // is no second chunk.
    bool read(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = file.readAll();
        if (bytes.size() < 20 || !bytes.startsWith("glTF"))
            return false;
        auto word = [&](int at) {
            quint32 v;
            // Copying avoids an unaligned read through a cast pointer. The value is taken in the
            // machine's byte order, which fits glTF's little-endian numbers on a little-endian
            // machine.
            std::memcpy(&v, bytes.constData() + at, 4);
            return v;
        };
        // Byte 12 holds the length of the JSON chunk and byte 20 is where its text begins. The
        // binary chunk's length follows right after the text, and its data starts 8 bytes later,
        // behind length and type.
        const int jsonLength = static_cast<int>(word(12));
        json = QJsonDocument::fromJson(bytes.mid(20, jsonLength)).object();
        if (bytes.size() > 20 + jsonLength + 8)
            bin = bytes.mid(20 + jsonLength + 8, static_cast<int>(word(20 + jsonLength)));
        return !json.isEmpty();
    }
    // An accessor's values as floats (floats, unsigned shorts and ints).
    std::vector<float> values(int accessor) const
    {
        // Follows the accessor to its buffer view and reads the numbers packed one after another;
        // a stride is not looked at. The result is flat, so a VEC3 accessor with 4 entries gives
        // 12 floats and vertex v starts at index 3 * v.
        const QJsonObject a = json["accessors"].toArray()[accessor].toObject();
        const QJsonObject view = json["bufferViews"].toArray()[a["bufferView"].toInt()].toObject();
        // Any type other than VEC3 and VEC2 is taken as one number for each entry. That suits
        // index lists; colours and matrices should not be read with this function.
        const int components = a["type"].toString() == "VEC3" ? 3 : a["type"].toString() == "VEC2" ? 2 : 1;
        const int count = a["count"].toInt() * components;
        const char *at = bin.constData() + view["byteOffset"].toInt() + a["byteOffset"].toInt();
        std::vector<float> out(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            switch (a["componentType"].toInt()) {
            // 5126, 5123 and 5125 are glTF's codes for float, unsigned short and unsigned int; the
            // last is handled by the default branch.
            case 5126: std::memcpy(&out[i], at + 4 * i, 4); break;
            case 5123: {
                quint16 v;
                std::memcpy(&v, at + 2 * i, 2);
                out[i] = v;
                break;
            }
            default: {
                quint32 v;
                std::memcpy(&v, at + 4 * i, 4);
                // Indices are returned as floats so that one function serves all accessors. A
                // float holds whole numbers exactly up to 16777216, far beyond what the sample's
                // meshes need.
                out[i] = static_cast<float>(v);
            }
            }
        }
        return out;
    }
};

} // namespace

// What the exporter writes passes the Khronos glTF-Validator without an error: every
// sample model and the sample mission, binary and JSON, with every level of detail or
// without textures.
TEST_F(CliTest, ExportsPassTheKhronosValidator)
{
    // Exports each input in three forms and has each output judged by the validator. Warnings
    // count as failures too, so the exporter is held to more than the format strictly demands.
    ASSERT_NO_FATAL_FAILURE(writeSample());
    const QString sample = dir.path() + "/sample";
    QStringList inputs = {sample + "/missions/sample/scene2.bin"};
    for (const QString &model : QDir(sample + "/models").entryList({"*.4ds"}))
        inputs << sample + "/models/" + model;
    // The mission and at least three models. The check makes sure the folder listing found
    // something, since an empty list would reduce the test to the mission alone.
    ASSERT_GE(inputs.size(), 4);
    // The suffix keeps the outputs of one input apart and also chooses the format by its
    // extension. The third form combines all levels of detail, no textures and hidden parts.
    struct Variant {
        const char *suffix;
        QStringList options;
    } variants[] = {
        {".glb", {}}, {".gltf", {}}, {"_lods.glb", {"--lods", "all", "--no-textures", "--hidden"}}};
    for (const QString &input : inputs)
        for (const Variant &variant : variants) {
            // The outputs go to the test's folder, one level above the sample, and so lie outside
            // the data folder named by --data.
            const QString output = dir.path() + "/" + QFileInfo(input).completeBaseName() + variant.suffix;
            const CliRun exported = run(QStringList{"export", "--data", sample} + variant.options +
                                        QStringList{"-o", output, input});
            ASSERT_EQ(exported.status, 0) << input.toStdString() << exported.errors.toStdString();
            const QJsonObject issues = validated(output);
            const std::string report = QJsonDocument(issues).toJson().toStdString();
            // toInt(-1) makes a report without the field fail, where the usual default of 0 would
            // count as no errors.
            EXPECT_EQ(issues["numErrors"].toInt(-1), 0) << output.toStdString() << report;
            EXPECT_EQ(issues["numWarnings"].toInt(-1), 0) << output.toStdString() << report;
        }
}

// A mission's props that play their own animation (the sample's turning sign) take it
// into the export as a glTF animation on their own frames' nodes, which carry parts,
// not a matrix; in a joined export too, which keeps scene objects apart.
TEST_F(CliTest, AMissionsExportCarriesItsPropsOwnAnimations)
{
    ASSERT_NO_FATAL_FAILURE(writeSample());
    const QString sample = dir.path() + "/sample", mission = sample + "/missions/sample/scene2.bin";
    // Both forms write to the same name. The second run may replace the first file because that
    // one is an earlier export.
    for (const QStringList &options : {QStringList{}, QStringList{"--merge"}}) {
        const QString output = exported("street.glb");
        ASSERT_EQ(run(QStringList{"export", "--data", sample} + options + QStringList{"-o", output, mission})
                      .status,
                  0);
        Glb glb;
        ASSERT_TRUE(glb.read(output));
        const QJsonArray nodes = glb.json["nodes"].toArray();
        // glTF stores children and not parents, so the reverse table is built first. It is needed
        // below to climb from an animated node to its owner.
        std::map<int, int> parentOf;
        int sign = -1;
        for (int i = 0; i < nodes.size(); ++i) {
            for (const QJsonValue child : nodes[i].toObject()["children"].toArray())
                parentOf[child.toInt()] = i;
            if (nodes[i].toObject()["name"].toString() == "turnSign01")
                sign = i;
        }
        // Without this check a missing sign would leave the index at -1, and the climb at the end
        // would be compared with a node that does not exist.
        ASSERT_GE(sign, 0);
        const QJsonArray animations = glb.json["animations"].toArray();
        ASSERT_EQ(animations.size(), 1) << options.join(' ').toStdString();
        // The animation's name joins the name of the object with that of the animation file, so
        // two props that play the same file could still be told apart.
        EXPECT_EQ(animations[0].toObject()["name"].toString(), "turnSign01 turnsign.5ds");
        const QJsonArray channels = animations[0].toObject()["channels"].toArray();
        ASSERT_FALSE(channels.isEmpty());
        for (const QJsonValue channel : channels) {
            const int node = channel.toObject()["target"].toObject()["node"].toInt();
            // glTF does not allow a matrix on a node that an animation drives; such a node must
            // give translation, rotation and scale.
            EXPECT_FALSE(nodes[node].toObject().contains("matrix"));
            int up = node;
            // Climbs until it reaches the sign or a node without a parent. For a node of some
            // other model it ends at that model's root, and the comparison below fails.
            while (parentOf.count(up) && up != sign)
                up = parentOf[up];
            EXPECT_EQ(up, sign) << "a frame of the sign's own model";
        }
    }
}

// A box's triangles face the way its normals point once exported (the mirrored world is
// wound counter-clockwise), and a mission stores each model once however often it is
// placed.
TEST_F(CliTest, ExportKeepsFacesOutwardAndModelsShared)
{
    ASSERT_NO_FATAL_FAILURE(writeSample());
    const QString sample = dir.path() + "/sample";
    // Every triangle of every exported mesh faces the side its normals point to, so
    // that Blender (which lights by the winding) draws none of them black.
    auto backwards = [](const Glb &glb) {
        QStringList out;
        for (const QJsonValue &mesh : glb.json["meshes"].toArray())
            for (const QJsonValue &part : mesh.toObject()["primitives"].toArray()) {
                const QJsonObject primitive = part.toObject();
                const QJsonObject attributes = primitive["attributes"].toObject();
                // Without normals there is nothing to compare the winding with; this skips the
                // primitives that carry lines, for example.
                if (!attributes.contains("NORMAL"))
                    continue;
                const std::vector<float> p = glb.values(attributes["POSITION"].toInt());
                const std::vector<float> n = glb.values(attributes["NORMAL"].toInt());
                std::vector<float> index;
                if (primitive.contains("indices"))
                    index = glb.values(primitive["indices"].toInt());
                else // a corner per vertex
                    for (std::size_t i = 0; i < p.size() / 3; ++i)
                        index.push_back(static_cast<float>(i));
                // Steps through whole triangles; one or two indices left over at the end are
                // ignored.
                for (std::size_t t = 0; t + 2 < index.size(); t += 3) {
                    const std::size_t a = static_cast<std::size_t>(index[t]) * 3,
                                      b = static_cast<std::size_t>(index[t + 1]) * 3,
                                      c = static_cast<std::size_t>(index[t + 2]) * 3;
                    const float u[3] = {p[b] - p[a], p[b + 1] - p[a + 1], p[b + 2] - p[a + 2]};
                    const float v[3] = {p[c] - p[a], p[c + 1] - p[a + 1], p[c + 2] - p[a + 2]};
                    // The cross product of two edges points to the side from which the corners run
                    // counter-clockwise. For (0,0,0), (1,0,0), (0,1,0) it is (0,0,1).
                    const float face[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                           u[0] * v[1] - u[1] * v[0]};
                    // Each corner's normal must point to the same side as the face. Zero counts as
                    // wrong too, so a triangle without area is reported; the break keeps each
                    // triangle to one entry.
                    for (std::size_t corner : {a, b, c})
                        if (face[0] * n[corner] + face[1] * n[corner + 1] + face[2] * n[corner + 2] <= 0.0f) {
                            out << mesh.toObject()["name"].toString() + " triangle " + QString::number(t / 3);
                            break;
                        }
                }
            }
        return out;
    };
    for (const QString &model : QDir(sample + "/models").entryList({"*.4ds"})) {
        const QString output = file(QFileInfo(model).completeBaseName() + ".glb");
        ASSERT_EQ(run({"export", "--data", sample, "-o", output, sample + "/models/" + model}).status, 0);
        Glb glb;
        ASSERT_TRUE(glb.read(output));
        EXPECT_EQ(backwards(glb), QStringList()) << model.toStdString();
    }
    Glb crate;
    ASSERT_TRUE(crate.read(file("crate.glb")));
    const QJsonObject primitive =
        crate.json["meshes"].toArray()[0].toObject()["primitives"].toArray()[0].toObject();
    // 12 triangles of 3 indices each. The file was written by the loop above, which uses the
    // model's base name.
    EXPECT_EQ(crate.values(primitive["indices"].toInt()).size(), 36u);

    ASSERT_EQ(
        run({"export", "--data", sample, "-o", file("sample.glb"), sample + "/missions/sample/scene2.bin"})
            .status,
        0);
    Glb mission;
    ASSERT_TRUE(mission.read(file("sample.glb")));
    EXPECT_EQ(backwards(mission), QStringList());
    const QJsonArray nodes = mission.json["nodes"].toArray();
    QStringList names;
    std::map<QString, std::set<int>> meshesOf;
    for (const QJsonValue &value : nodes)
        names << value.toObject()["name"].toString();
    for (const char *name : {"scene.4ds", "scene2.bin", "cache.bin", "ground", "crate01", "pavement0"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
    // Every placed crate's mesh node points at the same stored mesh.
    std::set<int> crateMeshes;
    // Counted so that the comparison of meshes means something: with a single placed crate, one
    // shared mesh would be no evidence.
    int placedCrates = 0;
    for (const QJsonValue &value : nodes) {
        const QJsonObject node = value.toObject();
        if (node["name"].toString() != "crate.4ds")
            continue;
        // A placed model is a node that bears the file's name, and its children carry the meshes.
        // A child without a mesh would put -1 into the set and so make its size differ from 1.
        ++placedCrates;
        for (const QJsonValue &child : node["children"].toArray())
            crateMeshes.insert(nodes[child.toInt()].toObject()["mesh"].toInt(-1));
    }
    EXPECT_GE(placedCrates, 2);
    EXPECT_EQ(crateMeshes.size(), 1u);
    // The lights must be declared at the top level of the document under the extension's name; an
    // empty list would mean that the sample's lamps were lost.
    EXPECT_FALSE(mission.json["extensions"]
                     .toObject()["KHR_lights_punctual"]
                     .toObject()["lights"]
                     .toArray()
                     .isEmpty());
    EXPECT_TRUE(
        mission.json["scenes"].toArray()[0].toObject()["extras"].toObject().contains("ambientLights"));
    // The sample's lightmaps: vertex colours as COLOR_0, a bitmap lightmap as TEXCOORD_1
    // with its atlas as the occlusion texture.
    int coloured = 0, mapped = 0, occluded = 0;
    for (const QJsonValue &mesh : mission.json["meshes"].toArray())
        for (const QJsonValue &part : mesh.toObject()["primitives"].toArray()) {
            const QJsonObject attributes = part.toObject()["attributes"].toObject();
            // contains() gives true or false, which adds 1 or 0 to the count. Only the presence of
            // the attributes is checked here, not their values.
            coloured += attributes.contains("COLOR_0");
            mapped += attributes.contains("TEXCOORD_1");
        }
    // A material without an occlusion texture gives texCoord 0 through the defaults and is not
    // counted. Only a texture that uses the second set of coordinates passes.
    for (const QJsonValue &material : mission.json["materials"].toArray())
        occluded += material.toObject()["occlusionTexture"].toObject()["texCoord"].toInt() == 1;
    EXPECT_GT(coloured, 0);
    EXPECT_GT(mapped, 0);
    EXPECT_GT(occluded, 0);
}

// Every triangle of an export in world space, as a renderer following glTF places it: the
// nodes' matrices applied, the winding turned under a matrix that mirrors.
struct WorldTriangles {
    // Sums over all triangles added so far. `centroid` holds the sum of the triangles' middles,
    // not their mean, so callers divide by `count`. `lo` and `hi` start far outside any scene, so
    // the first corner replaces both.
    std::size_t count = 0, backwards = 0;
    double area = 0, centroid[3] = {0, 0, 0}, lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
    QStringList colouredMeshes;
    // Visits a node and then its children, passing the world matrix down. A child's matrix is
    // relative to its parent, so the parent's stands on the left of the product.
    void add(const Glb &glb, int index, const QMatrix4x4 &parent)
    {
        const QJsonObject node = glb.json["nodes"].toArray()[index].toObject();
        QMatrix4x4 local;
        if (node.contains("matrix")) {
            float m[16];
            for (int k = 0; k < 16; ++k)
                m[k] = static_cast<float>(node["matrix"].toArray()[k].toDouble());
            // The constructor of QMatrix4x4 takes its 16 numbers row by row, so glTF's order has
            // to be transposed. Without this step the translation would end up in the bottom row.
            local = QMatrix4x4(m).transposed(); // glTF's matrices are column-major
        }
        const QMatrix4x4 world = parent * local;
        if (node.contains("mesh"))
            addMesh(glb, glb.json["meshes"].toArray()[node["mesh"].toInt()].toObject(), world);
        for (const QJsonValue &child : node["children"].toArray())
            add(glb, child.toInt(), world);
    }
    void addMesh(const Glb &glb, const QJsonObject &mesh, const QMatrix4x4 &world)
    {
        // A negative determinant means that the matrix mirrors, which reverses the order of the
        // corners as seen from outside. glTF asks renderers to turn the winding in that case, and
        // this class does the same below.
        const bool mirrors = world.determinant() < 0;
        // Normals need the inverse transposed matrix. Under an uneven scale such as (0.6, 0.8,
        // 0.6) the plain matrix would tilt them away from the surface.
        const QMatrix3x3 normalMatrix = world.normalMatrix();
        for (const QJsonValue &part : mesh["primitives"].toArray()) {
            const QJsonObject primitive = part.toObject();
            const QJsonObject attributes = primitive["attributes"].toObject();
            // Mode 4 is triangles and also what applies when the field is absent, hence toInt(4).
            // Lines and primitives without normals stay out of the sums.
            if (primitive["mode"].toInt(4) != 4 || !attributes.contains("NORMAL"))
                continue;
            if (attributes.contains("COLOR_0"))
                colouredMeshes << mesh["name"].toString();
            const std::vector<float> p = glb.values(attributes["POSITION"].toInt());
            const std::vector<float> n = glb.values(attributes["NORMAL"].toInt());
            std::vector<float> index;
            if (primitive.contains("indices"))
                index = glb.values(primitive["indices"].toInt());
            else // a vertex per corner
                for (std::size_t i = 0; i < p.size() / 3; ++i)
                    index.push_back(static_cast<float>(i));
            for (std::size_t t = 0; t + 2 < index.size(); t += 3) {
                QVector3D corner[3], normal[3];
                for (int k = 0; k < 3; ++k) {
                    const std::size_t v =
                        static_cast<std::size_t>(index[t + static_cast<std::size_t>(k)]) * 3;
                    corner[k] = world.map(QVector3D(p[v], p[v + 1], p[v + 2]));
                    // QMatrix3x3 also keeps its data by columns, so a row of the product uses the
                    // elements k, k + 3 and k + 6.
                    const float *e = normalMatrix.constData(); // column-major
                    normal[k] = QVector3D(e[0] * n[v] + e[3] * n[v + 1] + e[6] * n[v + 2],
                                          e[1] * n[v] + e[4] * n[v + 1] + e[7] * n[v + 2],
                                          e[2] * n[v] + e[5] * n[v + 1] + e[8] * n[v + 2]);
                }
                QVector3D face = QVector3D::crossProduct(corner[1] - corner[0], corner[2] - corner[0]);
                // Mirrored corners give a cross product that points inwards. Turning it round
                // matches what a renderer does, so a correct mirrored placement does not count as
                // backwards.
                if (mirrors)
                    face = -face;
                ++count;
                // All three normals must agree with the face. A face without area fails as well,
                // since its dot products are 0.
                bool facing = true;
                for (const QVector3D &towards : normal)
                    facing = facing && QVector3D::dotProduct(face, towards) > 0;
                backwards += !facing;
                // The length of the cross product is the area of the parallelogram, so half of it
                // is the triangle's. The sum would change if a joined export lost, doubled or
                // stretched a triangle.
                area += face.length() / 2;
                const QVector3D middle = (corner[0] + corner[1] + corner[2]) / 3;
                for (int k = 0; k < 3; ++k) {
                    centroid[k] += middle[k];
                    for (const QVector3D &c : corner) {
                        lo[k] = std::min(lo[k], static_cast<double>(c[k]));
                        hi[k] = std::max(hi[k], static_cast<double>(c[k]));
                    }
                }
            }
        }
    }
    // Starts at the roots of the first scene with an identity matrix. Nodes that no root leads to
    // are not visited, just as a renderer would not show them.
    explicit WorldTriangles(const Glb &glb)
    {
        for (const QJsonValue &root : glb.json["scenes"].toArray()[0].toObject()["nodes"].toArray())
            add(glb, root.toInt(), QMatrix4x4());
    }
};

// --merge joins the placed static geometry into a few meshes and keeps every triangle
// where the per-object export puts it, facing the way its normals point (a mirrored and
// a turned placement among them), with the lightmaps' colours; the joined objects are
// named in the extras.
TEST_F(CliTest, AMergedExportKeepsEveryTriangleInFewerNodes)
{
    ASSERT_NO_FATAL_FAILURE(writeSample());
    const QString sample = dir.path() + "/sample";
    // Placements a joined mesh must bake: mirrored in x, turned about y, and one model
    // placed alike twice.
    std::vector<gamewriter::scene::Group> groups(2);
    groups[0].name = "mirrored";
    groups[0].corners = {{{-5, 8}, {-3, 8}, {-5, 14}, {-3, 14}}};
    // The negative x scale mirrors the bench. The crate after it is turned: with w first, 0.9239
    // and 0.3827 are the cosine and sine of 22.5 degrees, so it stands at 45 degrees about y.
    groups[0].members = {
        gamewriter::scene::Placed{"bench.4ds", {-4, -1.1f, 9}, {1, 0, 0, 0}, {-0.6f, 0.6f, 0.6f}},
        gamewriter::scene::Placed{
            "crate.4ds", {-4, -1.1f, 12}, {0.9239f, 0, 0.3827f, 0}, {0.6f, 0.8f, 0.6f}}};
    groups[1].name = "far";
    // A second square about 100 units away. It belongs to another area of the ground than the
    // first group, so joining has to cope with placements that lie far apart.
    groups[1].corners = {{{100, 100}, {102, 100}, {100, 102}, {102, 102}}};
    groups[1].members = {gamewriter::scene::Placed{"crate.4ds", {101, 0, 101}, {1, 0, 0, 0}, {1, 1, 1}},
                         gamewriter::scene::Placed{"streetlamp.4ds", {101, 0, 104}, {1, 0, 0, 0}, {1, 1, 1}}};
    {
        // Replaces the sample's own cache file, which opening with WriteOnly empties first. The
        // block closes the file before the exports read it.
        QFile cache(sample + "/missions/sample/cache.bin");
        const std::vector<std::uint8_t> bytes = gamewriter::scene::write(gamewriter::scene::cache(groups));
        ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
        ASSERT_EQ(
            cache.write(reinterpret_cast<const char *>(bytes.data()), static_cast<qint64>(bytes.size())),
            static_cast<qint64>(bytes.size()));
    }
    const QString mission = sample + "/missions/sample/scene2.bin";
    ASSERT_EQ(run({"export", "--data", sample, "-o", file("plain.glb"), mission}).status, 0);
    ASSERT_EQ(run({"export", "--merge", "--data", sample, "-o", file("merged.glb"), mission}).status, 0);
    Glb plain, merged;
    ASSERT_TRUE(plain.read(file("plain.glb")));
    ASSERT_TRUE(merged.read(file("merged.glb")));
    // Adds up both exports in world space, so they can be compared although their nodes and meshes
    // are divided quite differently.
    const WorldTriangles before(plain), after(merged);
    EXPECT_GT(before.count, 100u);
    // The triangles are not matched one by one. Equal count, area, mean middle and limits together
    // make a lost, moved or doubled triangle very likely to show. The tolerances allow for
    // rounding when placements are baked into the vertices.
    EXPECT_EQ(after.count, before.count);
    EXPECT_EQ(before.backwards, 0u);
    EXPECT_EQ(after.backwards, 0u);
    EXPECT_NEAR(after.area, before.area, 1e-4 * before.area);
    for (int k = 0; k < 3; ++k) {
        // Both sums are divided by their own count, which gives the mean position of the
        // triangles; a placement baked with a wrong matrix would move it.
        EXPECT_NEAR(after.centroid[k] / after.count, before.centroid[k] / before.count, 1e-3) << k;
        EXPECT_NEAR(after.lo[k], before.lo[k], 1e-3) << k;
        EXPECT_NEAR(after.hi[k], before.hi[k], 1e-3) << k;
    }
    EXPECT_FALSE(after.colouredMeshes.isEmpty()); // vertex-colour lightmaps stay on joined meshes
    // The joined file must have fewer than half as many nodes. The exact number is left open
    // because it depends on how the sample is divided.
    EXPECT_LT(merged.json["nodes"].toArray().size() * 2, plain.json["nodes"].toArray().size());
    // The cache's placed models stand in squares of the ground, named in their extras.
    QStringList joined;
    // Nodes without the `joined` list yield an empty array and add nothing. Placed models are
    // listed as the group's name, a slash and the model's name; scene parts such as the ground
    // under their own.
    for (const QJsonValue &value : merged.json["nodes"].toArray())
        for (const QJsonValue &name : value.toObject()["extras"].toObject()["joined"].toArray())
            joined << name.toString();
    for (const char *name :
         {"mirrored/bench.4ds", "mirrored/crate.4ds", "far/crate.4ds", "far/streetlamp.4ds"})
        EXPECT_TRUE(joined.contains(QLatin1String(name)))
            << name << " in " << joined.join(", ").toStdString();
    EXPECT_TRUE(joined.contains(QLatin1String("ground"))) << joined.join(", ").toStdString();
    const QJsonObject report = validated(file("merged.glb"));
    EXPECT_EQ(report["numErrors"].toInt(-1), 0) << QJsonDocument(report).toJson().toStdString();
    EXPECT_EQ(report["numWarnings"].toInt(-1), 0) << QJsonDocument(report).toJson().toStdString();

    // Joined meshes and all levels of detail exclude each other. The request is rejected as a
    // wrong command line, and no output file may have been begun.
    const CliRun refused =
        run({"export", "--merge", "--lods", "all", "--data", sample, "-o", file("both.glb"), mission});
    EXPECT_EQ(refused.status, 2);
    EXPECT_FALSE(QFileInfo::exists(file("both.glb")));
}

// The export turns the game's left-handed world into glTF's right-handed one by a mirror
// in x, and its texture rows (v up from the bottom) into glTF's (down from the top): a
// vertex's texture coordinate is the 4DS one with v flipped, and a placed object stands
// at its mission position mirrored in x. (The validator and Blender take either.)
TEST_F(CliTest, ExportedGeometryKeepsItsOrientation)
{
    namespace sc = gamewriter::scene;
    Model sheet;
    sheet.meshes = {quad("sheet", 1, 0)};
    // Texture coordinates unlike the corners' places, so no mirror can pass for a flip.
    sheet.meshes[0].lods[0].vertices[0].u = 0.1f;
    // The changed corners no longer have coordinates that follow from their position, so an export
    // that mixed up u and v, or mirrored one instead of flipping the other, could not match by
    // chance.
    sheet.meshes[0].lods[0].vertices[0].v = 0.2f;
    sheet.meshes[0].lods[0].vertices[2].u = 0.7f;
    sheet.meshes[0].lods[0].vertices[2].v = 0.9f;
    writeModel("models/sheet.4ds", sheet);
    ASSERT_EQ(run({"export", "-o", exported("sheet.glb"), file("models/sheet.4ds")}).status, 0);
    Glb model;
    ASSERT_TRUE(model.read(exported("sheet.glb")));
    const QJsonObject attributes = model.json["meshes"]
                                       .toArray()[0]
                                       .toObject()["primitives"]
                                       .toArray()[0]
                                       .toObject()["attributes"]
                                       .toObject();
    const std::vector<float> p = model.values(attributes["POSITION"].toInt());
    const std::vector<float> uv = model.values(attributes["TEXCOORD_0"].toInt());
    ASSERT_EQ(p.size() / 3, 4u);
    ASSERT_EQ(uv.size() / 2, 4u);
    // The order of the exported vertices is not fixed, so each one is found by its position: its x
    // must be the source's x with the sign changed. For a match, u must be equal and v must be 1 -
    // v; 0.2, for example, becomes 0.8.
    int matched = 0;
    for (std::size_t i = 0; i < 4; ++i)
        for (const auto &v : sheet.meshes[0].lods[0].vertices)
            if (std::fabs(-v.position[0] - p[i * 3]) < 1e-5f &&
                std::fabs(v.position[1] - p[i * 3 + 1]) < 1e-5f) {
                EXPECT_NEAR(uv[i * 2], v.u, 1e-5f);
                EXPECT_NEAR(uv[i * 2 + 1], 1.0f - v.v, 1e-5f) << "v counted from the top";
                ++matched;
            }
    EXPECT_EQ(matched, 4) << "every corner where the mirror puts it";

    QDir(dir.path()).mkpath(QStringLiteral("missions/placed"));
    sc::Object placed;
    placed.type = 4;
    placed.name = "Placed";
    placed.model = "sheet";
    // Three different numbers, so a swapped axis would show. Only x changes its sign in the
    // export, which gives (-3, 1, 7).
    placed.position = sc::Vec3{3, 1, 7};
    sc::Scene s;
    s.objects = {placed};
    ASSERT_TRUE(
        gamewriter::writeFile(file("missions/placed/scene2.bin").toStdString(), sc::write(sc::scene(s))));
    const CliRun placedExport = run(
        {"export", "--data", dir.path(), "-o", exported("placed.glb"), file("missions/placed/scene2.bin")});
    ASSERT_EQ(placedExport.status, 0);
    EXPECT_TRUE(placedExport.errors.contains("Done.\n" + exported("placed.glb").toUtf8() + " written"))
        << "on a line of its own: " << placedExport.errors.toStdString();
    Glb mission;
    ASSERT_TRUE(mission.read(exported("placed.glb")));
    // The node's world matrix: its own times its ancestors'.
    const QJsonArray nodes = mission.json["nodes"].toArray();
    std::map<int, int> parentOf;
    for (int i = 0; i < nodes.size(); ++i)
        for (const QJsonValue &child : nodes[i].toObject()["children"].toArray())
            parentOf[child.toInt()] = i;
    // Accepts a node with a matrix and one with a translation; a node with neither counts as
    // identity. Rotation and scale given as parts are not read, which is enough here because only
    // an unturned placement is looked up.
    auto matrixOf = [&](int node) {
        QMatrix4x4 m;
        const QJsonArray values = nodes[node].toObject()["matrix"].toArray();
        if (values.size() == 16) {
            float f[16];
            for (int k = 0; k < 16; ++k)
                f[k] = static_cast<float>(values[k].toDouble());
            m = QMatrix4x4(f).transposed(); // glTF stores columns first
        }
        const QJsonArray t = nodes[node].toObject()["translation"].toArray();
        if (t.size() == 3)
            m.translate(static_cast<float>(t[0].toDouble()), static_cast<float>(t[1].toDouble()),
                        static_cast<float>(t[2].toDouble()));
        return m;
    };
    int found = -1;
    for (int i = 0; i < nodes.size(); ++i)
        if (nodes[i].toObject()["name"].toString() == "Placed")
            found = i;
    // If no node has this name, the lookup stays at -1 and the test stops here instead of using it
    // as an index.
    ASSERT_GE(found, 0);
    QMatrix4x4 world = matrixOf(found);
    // Walks from parent to parent up to the root, with each parent's matrix on the left. Wherever
    // the exporter places the mirror, on the object or on a node above it, the final position is
    // the same.
    for (auto up = parentOf.find(found); up != parentOf.end(); up = parentOf.find(up->second))
        world = matrixOf(up->second) * world;
    const QVector3D at = world.map(QVector3D(0, 0, 0));
    EXPECT_NEAR(at.x(), -3.0f, 1e-4f) << "mirrored in x";
    EXPECT_NEAR(at.y(), 1.0f, 1e-4f);
    EXPECT_NEAR(at.z(), 7.0f, 1e-4f);
}

// The export replaces only what it wrote or what the user named with --force: never a
// file it reads, never a file inside the data folder (the current one when it is one),
// never a file beside the .gltf that no export there names as its own.
TEST_F(CliTest, ExportReplacesOnlyItsOwnFiles)
{
    namespace sc = gamewriter::scene;
    QDir(dir.path()).mkpath(QStringLiteral("missions/m"));
    Model crate;
    crate.materials.resize(1);
    crate.materials[0].diffuseName = "crate.bmp";
    crate.meshes = {box("crate", 1, 1)};
    writeModel("models/crate.4ds", crate);
    writeModel("missions/m/scene.4ds", crate);
    ASSERT_TRUE(gamewriter::writeFile(file("maps/crate.bmp").toStdString(), texture(8).bytes()));
    // A mission without objects is enough, since this test is about which files may be written and
    // not about their content.
    ASSERT_TRUE(gamewriter::writeFile(file("missions/m/scene2.bin").toStdString(), sc::write(sc::scene({}))));
    auto bytesOf = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray scene2 = bytesOf(file("missions/m/scene2.bin"));

    // Run in the data folder without --data: it is the data folder.
    CliRun r = run({"export", "-o", "missions/m/new.glb", "models/crate.4ds"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.errors.contains("lies in the game data folder")) << r.errors.toStdString();
    EXPECT_FALSE(QFile::exists(file("missions/m/new.glb")));
    // --force does not lift the protection of the data folder. The buffer of scene2.gltf would be
    // called scene2.bin, exactly the name of the mission being read.
    r = run({"export", "--force", "-o", "missions/m/scene2.gltf", "missions/m/scene2.bin"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(bytesOf(file("missions/m/scene2.bin")), scene2) << "the mission is as it was";

    // An animation the export reads is never its companion, --force or not.
    const QString out = exports.path();
    // The animation is saved with the extension .bin so that its name is the one the export to
    // walk.gltf needs for its buffer. The program must notice that its input and its planned
    // output are the same file.
    ASSERT_TRUE(gamewriter::writeFile((out + "/walk.bin").toStdString(),
                                      gamewriter::fiveds::write(gamewriter::fiveds::walk())));
    const QByteArray walk = bytesOf(out + "/walk.bin");
    for (const QStringList &force : {QStringList{}, QStringList{"--force"}}) {
        r = run(QStringList{"export", "--data", dir.path()} + force +
                QStringList{"--anim", out + "/walk.bin", "-o", out + "/walk.gltf", "models/crate.4ds"});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.errors.contains("it is a file the export reads")) << r.errors.toStdString();
        EXPECT_EQ(bytesOf(out + "/walk.bin"), walk);
    }

    // A user's files beside a new .gltf: --force names the .gltf, not them.
    ASSERT_TRUE(gamewriter::writeFile((out + "/crate.bin").toStdString(), {'m', 'i', 'n', 'e'}));
    // The .gltf is new, but the .bin beside it belongs to the user. The export must refuse as a
    // whole: the file keeps its content and no .gltf appears without its buffer.
    r = run({"export", "--data", dir.path(), "--force", "-o", out + "/crate.gltf", "models/crate.4ds"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.errors.contains("crate.bin: it exists beside the export and no export wrote it"))
        << r.errors.toStdString();
    EXPECT_EQ(bytesOf(out + "/crate.bin"), QByteArray("mine"));
    EXPECT_FALSE(QFile::exists(out + "/crate.gltf"));
    // A re-export replaces its own companions, not a user's file it never wrote.
    ASSERT_TRUE(QFile::remove(out + "/crate.bin"));
    r = run({"export", "--data", dir.path(), "--no-textures", "-o", out + "/crate.gltf", "models/crate.4ds"});
    ASSERT_EQ(r.status, 0) << r.errors.toStdString();
    // The same command a second time. Now crate.bin is a file that the existing .gltf names as its
    // buffer, so it may be replaced without --force.
    r = run({"export", "--data", dir.path(), "--no-textures", "-o", out + "/crate.gltf", "models/crate.4ds"});
    EXPECT_EQ(r.status, 0) << "its own .bin is replaced: " << r.errors.toStdString();
    // The name the export would give its first texture. The exports before used --no-textures, so
    // the existing .gltf does not name it and it counts as the user's.
    ASSERT_TRUE(gamewriter::writeFile((out + "/crate_0.png").toStdString(), {'m', 'i', 'n', 'e'}));
    r = run({"export", "--data", dir.path(), "-o", out + "/crate.gltf", "models/crate.4ds"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.errors.contains("crate_0.png: it exists beside the export")) << r.errors.toStdString();
    EXPECT_EQ(bytesOf(out + "/crate_0.png"), QByteArray("mine"));
}

// A model of 22,326 vertices placed 760 times: joined, 17 million vertices (gigabytes
// once copied); refused with the reason before anything is joined, while the export
// that keeps it shared is small.
TEST_F(CliTest, AJoinedExportThatWouldNotFitIsRefused)
{
    namespace sc = gamewriter::scene;
    QDir(dir.path()).mkpath(QStringLiteral("missions/many"));
    Model ground;
    ground.meshes = {box("ground", 4, 0)};
    writeModel("missions/many/scene.4ds", ground);
    Model big;
    big.meshes = {box("big", 1, 0)};
    // Each of the 6 sides is a grid of 60 by 60 cells and has 61 * 61 = 3721 vertices, so the
    // model has 22326. Times 760 that is 16967760, just over the limit of 16777216 named in the
    // message.
    big.meshes[0].lods = {gridBox({1, 1, 1}, 60, 0)};
    writeModel("models/big.4ds", big);
    ASSERT_TRUE(
        gamewriter::writeFile(file("missions/many/scene2.bin").toStdString(), sc::write(sc::scene({}))));
    std::vector<sc::Group> groups(1);
    // Lays the copies out in rows of 40, 3 units apart. i / 40 is an integer division, so copy 85
    // stands in row 2 at place 5; 760 copies fill 19 rows.
    for (int i = 0; i < 760; ++i)
        groups[0].members.push_back(
            sc::Placed{"big", {float(i % 40) * 3, 0, float(i / 40) * 3}, {1, 0, 0, 0}, {1, 1, 1}});
    ASSERT_TRUE(
        gamewriter::writeFile(file("missions/many/cache.bin").toStdString(), sc::write(sc::cache(groups))));
    const QString out = exports.path() + "/many.glb";
    CliRun r = run({"export", "--data", dir.path(), "--merge", "-o", out, "missions/many/scene2.bin"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.errors.contains("the joined form (--merge) would hold more than 16777216 vertices"))
        << r.errors.toStdString();
    EXPECT_FALSE(QFile::exists(out));
    r = run({"export", "--data", dir.path(), "-o", out, "missions/many/scene2.bin"});
    EXPECT_EQ(r.status, 0) << r.errors.toStdString();
    // Under 8 MiB is only possible if the 760 placements refer to one stored mesh.
    EXPECT_LT(QFileInfo(out).size(), 8 * 1024 * 1024) << "the model stored once";
}

// A failed export exits 1 with a line that says why and leaves no file behind.
TEST_F(CliTest, AFailedExportLeavesNothingBehind)
{
    Model box1;
    box1.meshes = {box("box", 1, 0)};
    writeModel("models/box.4ds", box1);
    // Three different failures: a folder that does not exist, an input that does not exist, and an
    // output name with an extension that is no glTF. All three are status 1, since the command
    // line itself is complete.
    const CliRun noFolder = run({"export", "-o", file("missing/out.glb"), file("models/box.4ds")});
    EXPECT_EQ(noFolder.status, 1);
    EXPECT_TRUE(noFolder.errors.contains("cannot write")) << noFolder.errors.toStdString();
    const CliRun noInput = run({"export", "-o", file("out.glb"), file("models/none.4ds")});
    EXPECT_EQ(noInput.status, 1);
    EXPECT_TRUE(noInput.errors.contains("could not be loaded")) << noInput.errors.toStdString();
    const CliRun wrongKind = run({"export", "-o", file("out.obj"), file("models/box.4ds")});
    EXPECT_EQ(wrongKind.status, 1);
    EXPECT_EQ(run({"export", file("models/box.4ds")}).status, 2) << "no output named";
    // Every output above that could have been created in the test's folder begins with \"out\", so
    // the empty list covers them together.
    EXPECT_EQ(QDir(dir.path()).entryList({"out*"}), QStringList());
}

// With --navigation a mission's check.bin, road.bin and tree.klz go into the glTF as
// they are drawn: a node per file (and waypoint kind) with LINES and TRIANGLES meshes,
// mirrored in x as everything else, the records in extras; the file validates.
TEST_F(CliTest, TheNavigationFilesExportAsLines)
{
    ASSERT_NO_FATAL_FAILURE(writeSample());
    const QString sample = dir.path() + "/sample", output = exported("nav.glb");
    // An export without the option is made for comparison, so the test can show that navigation
    // nodes come only when asked for.
    const CliRun plain = run(
        {"export", "--data", sample, "-o", exported("plain.glb"), sample + "/missions/sample/scene2.bin"});
    ASSERT_EQ(plain.status, 0) << plain.errors.toStdString();
    const CliRun written = run(
        {"export", "--navigation", "--data", sample, "-o", output, sample + "/missions/sample/scene2.bin"});
    ASSERT_EQ(written.status, 0) << written.errors.toStdString();
    const QJsonObject issues = validated(output);
    EXPECT_EQ(issues["numErrors"].toInt(-1), 0) << QJsonDocument(issues).toJson().toStdString();
    Glb glb, without;
    ASSERT_TRUE(glb.read(output));
    ASSERT_TRUE(without.read(exported("plain.glb")));
    // Later nodes replace earlier ones of the same name. The names looked up here are those of
    // files and kinds, which the sample uses once.
    std::map<QString, QJsonObject> byName;
    for (const QJsonValue &node : glb.json["nodes"].toArray())
        byName[node.toObject()["name"].toString()] = node.toObject();
    // Points are divided among nodes by kind; stations and special points have no node of their
    // own name and belong to \"other\".
    for (const char *name : {"check.bin", "check.bin pedestrian", "check.bin ai", "check.bin rail",
                             "check.bin other", "road.bin", "tree.klz"})
        EXPECT_TRUE(byName.count(name)) << name;
    for (const QJsonValue &node : without.json["nodes"].toArray())
        EXPECT_FALSE(node.toObject()["name"].toString().startsWith("check.bin")) << "only when asked for";
    EXPECT_EQ(byName["check.bin"]["extras"].toObject()["neighbourReading"].toString(), "id");
    const QJsonArray pedestrians = byName["check.bin pedestrian"]["extras"].toObject()["points"].toArray();
    ASSERT_EQ(pedestrians.size(), 18);
    // The point's x of -4 in the mission becomes 4, so the records in the extras use the same
    // mirrored space as the drawn lines.
    EXPECT_EQ(pedestrians[0].toObject()["position"].toArray()[0].toDouble(), 4) << "x = -4, mirrored";
    EXPECT_EQ(byName["road.bin"]["extras"].toObject()["crossings"].toArray().size(), 2);
    const QJsonObject roadMesh = glb.json["meshes"].toArray()[byName["road.bin"]["mesh"].toInt()].toObject();
    const QJsonArray roadPrimitives = roadMesh["primitives"].toArray();
    ASSERT_EQ(roadPrimitives.size(), 2) << "lines, and the filled square of the crossing with lights";
    // glTF's mode 1 is lines and mode 4 is triangles. The order of the two primitives is part of
    // what is checked.
    EXPECT_EQ(roadPrimitives[0].toObject()["mode"].toInt(), 1);
    EXPECT_EQ(roadPrimitives[1].toObject()["mode"].toInt(), 4);
    EXPECT_TRUE(roadPrimitives[0].toObject()["attributes"].toObject().contains("COLOR_0"));
    EXPECT_EQ(byName["tree.klz"]["extras"].toObject()["links"].toArray().size(), 6);
}

// A .gltf export that is stopped (a signal) or cannot write (the file size limit, as a
// full disk) never leaves a .gltf beside files of another export: its buffer's declared
// size is always the size of the .bin beside it. A write that fails says the system's
// reason.
TEST_F(CliTest, AGltfSetIsAlwaysWhole)
{
    ASSERT_NO_FATAL_FAILURE(writeSample());
    const QString data = dir.path() + "/sample", mission = data + "/missions/sample/scene2.bin";
    QTemporaryDir out;
    const QString target = out.path() + "/street.gltf";
    // Reads the .gltf as another program would at this moment and checks that the files it names
    // fit it. The ASSERT leaves only this function, so the test goes on to the next round after a
    // failure.
    auto whole = [&](const char *when) {
        QFile json(target);
        ASSERT_TRUE(json.open(QIODevice::ReadOnly)) << "the .gltf is always there, " << when;
        const QJsonObject document = QJsonDocument::fromJson(json.readAll()).object();
        const QJsonObject buffer = document["buffers"].toArray()[0].toObject();
        // The declared length must be the size of the buffer file that is there. Old and new
        // exports differ in this number, which is why the rounds alternate between two kinds of
        // export: a mixed pair would show.
        EXPECT_EQ(static_cast<qint64>(buffer["byteLength"].toDouble()),
                  QFileInfo(out.path() + "/" + buffer["uri"].toString()).size())
            << when;
        for (const QJsonValue image : document["images"].toArray())
            EXPECT_TRUE(QFileInfo::exists(out.path() + "/" + image.toObject()["uri"].toString())) << when;
    };
    // A complete export must exist before the first interruption, because every later round
    // expects a readable .gltf no matter how early the program was stopped.
    ASSERT_EQ(run({"export", "--data", data, "-o", target, mission}).status, 0);
    whole("after the first export");
    // The sample's export takes some tens of milliseconds: stopped at a step of 2 ms,
    // some rounds end it while it writes, some while it puts the files in place.
    for (int round = 0; round < 24; ++round) {
        QProcess process;
        QStringList arguments{"export", "--data", data, "-o", target, mission};
        if (round % 2 == 0)
            arguments << "--lods"
                      << "first"; // another buffer size
        process.start(QStringLiteral(QUARLOW_CLI), arguments);
        ASSERT_TRUE(process.waitForStarted());
        // Waits 0, 2, 4 and so on up to 46 ms, so the rounds hit different stages of the work. On
        // a fast machine some rounds may find the export finished already, and the check holds for
        // those as well.
        QThread::msleep(static_cast<unsigned long>(round * 2));
        // terminate() sends SIGTERM, which the program can handle. It is therefore expected to
        // remove its temporary files, and the check for *.part below requires this after every
        // round.
        process.terminate();
        ASSERT_TRUE(process.waitForFinished(60000));
        whole(("stopped in round " + std::to_string(round)).c_str());
        EXPECT_EQ(QDir(out.path()).entryList({"*.part"}, QDir::Files | QDir::Hidden), QStringList())
            << "no temporary stays, round " << round << ": "
            << QDir(out.path()).entryList({"*.part"}, QDir::Files | QDir::Hidden).join(' ').toStdString();
    }
    // Killed, it cannot tidy up: the set under its names is still whole at every instant,
    // and what a killed export left is swept by the next one.
    for (int round = 0; round < 24; ++round) {
        QProcess process;
        QStringList arguments{"export", "--data", data, "-o", target, mission};
        if (round % 2 == 0)
            arguments << "--lods"
                      << "first";
        process.start(QStringLiteral(QUARLOW_CLI), arguments);
        ASSERT_TRUE(process.waitForStarted());
        QThread::msleep(static_cast<unsigned long>(round * 3));
        // kill() sends SIGKILL, which no program can catch, so leftovers are allowed here and only
        // the named set is checked. The waits go up to 69 ms.
        process.kill();
        ASSERT_TRUE(process.waitForFinished(60000));
        whole(("killed in round " + std::to_string(round)).c_str());
    }
    // One undisturbed export after all the killed ones. It has to write its own set and clear away
    // what the others left, as the listing below shows.
    ASSERT_EQ(run({"export", "--data", data, "-o", target, mission}).status, 0);
    whole("after a whole export");
    QFile json(target);
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QJsonObject document = QJsonDocument::fromJson(json.readAll()).object();
    // Collects every name that belongs to the set: the .gltf, its buffer and its images. The list
    // is sorted because the folder listing it is compared with is ordered by name.
    QStringList named{"street.gltf"};
    named << document["buffers"].toArray()[0].toObject()["uri"].toString();
    for (const QJsonValue image : document["images"].toArray())
        named << image.toObject()["uri"].toString();
    named.sort();
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), named)
        << "nothing but the set: no temporary, no file of an earlier set";

    // A plain return and not a skip, because the main part of the test has already run and should
    // count as passed.
    if (QStandardPaths::findExecutable(QStringLiteral("prlimit")).isEmpty())
        return;
    QProcess limited;
    // 20000 bytes is less than this export needs, so a write fails. No file with \"small\" in its
    // name may remain, hidden or not.
    limited.start("prlimit", {"--fsize=20000", QStringLiteral(QUARLOW_CLI), "export", "--data", data, "-o",
                              out.path() + "/small.gltf", mission});
    ASSERT_TRUE(limited.waitForFinished(60000));
    const QByteArray errors = limited.readAllStandardError();
    EXPECT_EQ(limited.exitCode(), 1);
    EXPECT_TRUE(errors.contains(": File too large")) << errors.toStdString();
    EXPECT_EQ(QDir(out.path()).entryList({"*small*"}, QDir::Files | QDir::Hidden), QStringList());
}

// An export never writes over what it reads, through a link, or over a file no export
// wrote (unless forced): a mission exported as scene2.gltf would have put its buffer in
// scene2.bin.
TEST_F(CliTest, AnExportWritesOverNoGameFile)
{
    namespace sc = gamewriter::scene;
    Model box1;
    box1.meshes = {box("box", 1, 0)};
    writeModel("models/box.4ds", box1);
    QDir(dir.path()).mkpath(QStringLiteral("missions/m"));
    sc::Object placed;
    placed.type = 4;
    placed.name = "Box";
    placed.model = "box";
    sc::Scene scene;
    scene.objects = {placed};
    // The bytes are kept in a variable only for writing; the comparison later uses what was read
    // back from the disk.
    const std::vector<std::uint8_t> sceneBytes = sc::write(sc::scene(scene));
    ASSERT_TRUE(gamewriter::writeFile(file("missions/m/scene2.bin").toStdString(), sceneBytes));
    auto bytesOf = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytesOf(file("missions/m/scene2.bin"));
    // The planned buffer scene2.bin is the input itself. Neither the mission may change nor a
    // scene2.gltf appear, so the refusal has to come before the first write.
    const CliRun ontoInput = run({"export", "--data", dir.path(), "-o", file("missions/m/scene2.gltf"),
                                  file("missions/m/scene2.bin")});
    EXPECT_EQ(ontoInput.status, 1);
    EXPECT_TRUE(ontoInput.errors.contains("refused to write")) << ontoInput.errors.toStdString();
    EXPECT_EQ(bytesOf(file("missions/m/scene2.bin")), before) << "the mission is left as it was";
    EXPECT_FALSE(QFileInfo::exists(file("missions/m/scene2.gltf")));
    // Nothing new lands in a game data folder either, forced or not: the one named by
    // --data, the one the mission lies in, the one above a model's "models" folder.
    const QStringList intoData[] = {
        {"export", "--data", dir.path(), "-o", file("new.glb"), file("missions/m/scene2.bin")},
        {"export", "--force", "-o", file("maps/new.glb"), file("missions/m/scene2.bin")},
        {"export", "-o", file("new.gltf"), file("models/box.4ds")}};
    // Three ways of finding the data folder are tried. The second uses --force and the third gives
    // neither --data nor a mission, so the folder must be derived from where the model lies.
    for (const QStringList &arguments : intoData) {
        const CliRun refused = run(arguments);
        EXPECT_EQ(refused.status, 1) << arguments.join(' ').toStdString();
        EXPECT_TRUE(refused.errors.contains("lies in the game data folder")) << refused.errors.toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList({"new*"}), QStringList());
    EXPECT_EQ(QDir(file("maps")).entryList({"new*"}), QStringList());

    // A file of the user's: refused, then replaced when forced; an earlier export is
    // simply written again.
    QTemporaryDir out;
    {
        QFile mine(out.path() + "/mine.glb");
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.write("my own notes");
    }
    // The file holds plain text, so it cannot be an earlier export. The first attempt leaves it
    // alone, and the next one with --force replaces it.
    const CliRun ontoMine = run({"export", "-o", out.path() + "/mine.glb", file("models/box.4ds")});
    EXPECT_EQ(ontoMine.status, 1);
    EXPECT_TRUE(ontoMine.errors.contains("no export wrote it")) << ontoMine.errors.toStdString();
    EXPECT_EQ(bytesOf(out.path() + "/mine.glb"), QByteArray("my own notes"));
    EXPECT_EQ(run({"export", "--force", "-o", out.path() + "/mine.glb", file("models/box.4ds")}).status, 0);
    EXPECT_TRUE(bytesOf(out.path() + "/mine.glb").startsWith("glTF"));
    // The file now begins with the glTF signature, so the program recognises it as an export and
    // replaces it without being forced.
    EXPECT_EQ(run({"export", "-o", out.path() + "/mine.glb", file("models/box.4ds")}).status, 0)
        << "an earlier export is written again";

    // A link in the way is never followed, forced or not.
    {
        QFile target(out.path() + "/target.txt");
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write("untouched");
    }
    // The link has a valid .glb name and an existing target. --force allows a regular file to be
    // replaced, not a link to be followed, so the target keeps its text.
    ASSERT_TRUE(QFile::link(out.path() + "/target.txt", out.path() + "/linked.glb"));
    const CliRun throughLink =
        run({"export", "--force", "-o", out.path() + "/linked.glb", file("models/box.4ds")});
    EXPECT_EQ(throughLink.status, 1);
    EXPECT_TRUE(throughLink.errors.contains("not a regular file")) << throughLink.errors.toStdString();
    EXPECT_EQ(bytesOf(out.path() + "/target.txt"), QByteArray("untouched"));
}

// Blender's own glTF importer takes the exported sample mission: an object per node, a
// mesh object per node with a mesh, the lights, and every triangle. Skipped where
// Blender is not installed (Debian: blender, python3-numpy).
TEST_F(CliTest, BlenderImportsTheExportedSampleMission)
{
    QString why;
    const QString blender = blenderOrWhy(why);
    if (blender.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ASSERT_NO_FATAL_FAILURE(writeSample());
    const QString sample = dir.path() + "/sample";
    ASSERT_EQ(
        run({"export", "--data", sample, "-o", file("sample.glb"), sample + "/missions/sample/scene2.bin"})
            .status,
        0);
    Glb exported;
    ASSERT_TRUE(exported.read(file("sample.glb")));
    const QJsonArray nodes = exported.json["nodes"].toArray(), meshes = exported.json["meshes"].toArray();
    int meshNodes = 0, lightNodes = 0;
    double triangles = 0;
    // Counts what Blender should report. Triangles are added for each node and not for each mesh,
    // because a shared mesh appears in Blender once for every node that uses it.
    for (const QJsonValue &value : nodes) {
        const QJsonObject node = value.toObject();
        // Nodes with any extension are counted as lights, so a new kind of node extension in the
        // exporter would need a narrower test here.
        lightNodes += node.contains("extensions");
        if (!node.contains("mesh"))
            continue;
        ++meshNodes;
        for (const QJsonValue &part : meshes[node["mesh"].toInt()].toObject()["primitives"].toArray()) {
            const QJsonObject primitive = part.toObject();
            // The number of corners comes from the index list or, without one, from the positions.
            // Divided by 3 it gives the triangles.
            const int count = primitive.contains("indices")
                                  ? exported.json["accessors"]
                                        .toArray()[primitive["indices"].toInt()]
                                        .toObject()["count"]
                                        .toInt()
                                  : exported.json["accessors"]
                                        .toArray()[primitive["attributes"].toObject()["POSITION"].toInt()]
                                        .toObject()["count"]
                                        .toInt();
            triangles += count / 3;
        }
    }
    QProcess importer;
    // Blender stops reading its own options at \"--\"; what follows is left to the script: the
    // file to import and the report to write.
    importer.start(blender, {"-b", "--python", QStringLiteral(QUARLOW_BLENDER_CHECK), "--",
                             file("sample.glb"), file("blender.json")});
    ASSERT_TRUE(importer.waitForFinished(120000));
    QFile report(file("blender.json"));
    // Blender's exit status is not used. A script that failed leaves no report, so a missing file
    // is the sign, and the last 3000 characters of the output then show why.
    ASSERT_TRUE(report.open(QIODevice::ReadOnly))
        << importer.readAllStandardOutput().right(3000).toStdString();
    const QJsonObject facts = QJsonDocument::fromJson(report.readAll()).object();
    EXPECT_EQ(facts["objects"].toInt(), nodes.size());
    EXPECT_EQ(facts["meshObjects"].toInt(), meshNodes);
    EXPECT_EQ(facts["lights"].toInt(), lightNodes);
    EXPECT_EQ(facts["triangles"].toDouble(), triangles);
    for (const char *name : {"ground", "houseLeft", "crate01", "lampPost"})
        EXPECT_TRUE(facts["names"].toArray().contains(QLatin1String(name))) << name;

    // Joined, the same triangles in an object per node.
    ASSERT_EQ(run({"export", "--merge", "--data", sample, "-o", file("joined.glb"),
                   sample + "/missions/sample/scene2.bin"})
                  .status,
              0);
    Glb joined;
    ASSERT_TRUE(joined.read(file("joined.glb")));
    // The process object may be used again because the first run has finished.
    importer.start(blender, {"-b", "--python", QStringLiteral(QUARLOW_BLENDER_CHECK), "--",
                             file("joined.glb"), file("joined.json")});
    ASSERT_TRUE(importer.waitForFinished(120000));
    QFile joinedReport(file("joined.json"));
    ASSERT_TRUE(joinedReport.open(QIODevice::ReadOnly))
        << importer.readAllStandardOutput().right(3000).toStdString();
    const QJsonObject joinedFacts = QJsonDocument::fromJson(joinedReport.readAll()).object();
    EXPECT_EQ(joinedFacts["objects"].toInt(), joined.json["nodes"].toArray().size());
    // Fewer objects but the same number of triangles: joining must change the division and not the
    // geometry.
    EXPECT_LT(joinedFacts["objects"].toInt(), nodes.size());
    EXPECT_EQ(joinedFacts["triangles"].toDouble(), triangles);
}

// The exported lights light the sample in Blender as the viewer lights it: rendered with
// Blender's world off from the viewer's start camera, the mean brightness is within a
// factor of two of the viewer's frame; the game's own light values stay in the extras.
TEST_F(CliTest, TheExportedSampleIsLitInBlenderAsInTheViewer)
{
    QString why;
    const QString blender = blenderOrWhy(why);
    if (blender.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ASSERT_NO_FATAL_FAILURE(writeSample());
    const QString sample = dir.path() + "/sample";
    const QString mission = sample + "/missions/sample/scene2.bin";
    ASSERT_EQ(run({"export", "--data", sample, "-o", file("lit.glb"), mission}).status, 0);
    Glb exported;
    ASSERT_TRUE(exported.read(file("lit.glb")));
    // Set only when the lamp is found in the list and its original power of 1.6 is in the extras,
    // so a lost lamp and a lost value both fail the check below.
    bool lampKept = false;
    for (const QJsonValue &light :
         exported.json["extensions"].toObject()["KHR_lights_punctual"].toObject()["lights"].toArray())
        if (light.toObject()["name"].toString() == "lampBulb") {
            lampKept = std::fabs(light.toObject()["extras"].toObject()["power"].toDouble() - 1.6) < 1e-6;
            // The exported intensity is in the unit of the glTF extension and much larger than the
            // game's 1.6. The limit of 1000 only tells the two apart and is not the exact value.
            EXPECT_GT(light.toObject()["intensity"].toDouble(), 1000.0) << "candela, not the game's power";
        }
    EXPECT_TRUE(lampKept);

    // The same text goes to the render command and to the Blender script, so both pictures are
    // taken from the same place.
    const QString camera = QStringLiteral("0,0,0,0,0");
    ASSERT_EQ(run({"render", "--data", sample, "--size", "640x400", "--no-overlay", "--camera", camera, "-o",
                   file("viewer.png"), mission})
                  .status,
              0);
    QImage viewer(file("viewer.png"));
    ASSERT_FALSE(viewer.isNull());
    // The mean brightness from 0 to 1. The three weights add up to 1, so a white picture gives
    // exactly 1 and a black one 0.
    double viewerMean = 0;
    for (int y = 0; y < viewer.height(); ++y)
        for (int x = 0; x < viewer.width(); ++x) {
            const QRgb p = viewer.pixel(x, y);
            viewerMean += (0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p)) / 255.0;
        }
    viewerMean /= viewer.width() * viewer.height();
    QProcess importer;
    importer.start(blender, {"-b", "--python", QStringLiteral(QUARLOW_BLENDER_CHECK), "--", file("lit.glb"),
                             file("lit.json"), file("blender.png"), camera, "0"});
    ASSERT_TRUE(importer.waitForFinished(180000));
    QFile report(file("lit.json"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly))
        << importer.readAllStandardOutput().right(3000).toStdString();
    const double blenderMean =
        QJsonDocument::fromJson(report.readAll()).object()["meanBrightness"].toDouble();
    // A nearly black frame would make the limits around it meaningless, so the viewer's own
    // picture must have some light first.
    EXPECT_GT(viewerMean, 0.05);
    // Half to double is a wide range on purpose: the two programs light differently, and the test
    // should only notice lights that are off by a large factor.
    EXPECT_GT(blenderMean, viewerMean / 2) << "viewer " << viewerMean << ", Blender " << blenderMean;
    EXPECT_LT(blenderMean, viewerMean * 2) << "viewer " << viewerMean << ", Blender " << blenderMean;
}

// Occluder frames (type 12), as the game's own tools and current exporters write them: a
// folder of such models checks clean, info lists them, the export keeps them as nodes
// (their volume only with --hidden), and the sample mission draws its own under
// "Occluders".
TEST_F(CliTest, OccluderFramesCheckDescribeExportAndDraw)
{
    Model house;
    // The occluder is slightly smaller than the house, 1.9 against 2, and therefore lies inside
    // its walls.
    house.meshes = {box("house", 2, 0), occluderBox("houseOccluder", {1.9f, 1.9f, 1.9f})};
    // Parents count from 1: the occluder hangs on the house, and the door below with parent 2
    // hangs on the occluder. This makes an occluder a parent too, so skipping it while reading
    // would shift the numbers.
    house.meshes[1].parent = 1;
    Mesh door;
    door.type = 6;
    door.name = "door";
    door.parent = 2;
    house.meshes.push_back(door);
    writeModel("models/house.4ds", house);
    Model alone;
    alone.meshes = {occluderBox("alone", {1, 1, 1})};
    writeModel("models/alone.4ds", alone);
    const CliRun checked =
        run({"check", "--strict", "--data", dir.path(), "models/house.4ds", "models/alone.4ds"});
    EXPECT_EQ(checked.status, 0) << checked.out.toStdString();
    EXPECT_FALSE(checked.out.contains("ERROR")) << checked.out.toStdString();

    const CliRun info = run({"info", "--data", dir.path(), "models/house.4ds"});
    EXPECT_EQ(info.status, 0);
    const QJsonArray meshes = QJsonDocument::fromJson(info.out).object()["meshes"].toArray();
    ASSERT_EQ(meshes.size(), 3);
    EXPECT_EQ(meshes[1].toObject()["type"].toInt(), 12);
    // An occluder box shares its corners, so it has 8 vertices, while a drawn box has 24. The
    // number of triangles is 12 in both cases.
    EXPECT_EQ(meshes[1].toObject()["occluderVertices"].toInt(), 8);
    EXPECT_EQ(meshes[1].toObject()["occluderFaces"].toInt(), 12);
    EXPECT_EQ(meshes[2].toObject()["parent"].toInt(), 2);

    // The node must be there in both runs, since other nodes may hang on it. Only the mesh depends
    // on --hidden, so its presence must equal the loop's value.
    for (const bool hidden : {false, true}) {
        QStringList arguments{"export", "--data", dir.path(), "-o", exported("house.glb")};
        if (hidden)
            arguments << "--hidden";
        ASSERT_EQ(run(arguments << "models/house.4ds").status, 0);
        Glb glb;
        ASSERT_TRUE(glb.read(exported("house.glb")));
        QJsonObject occluder;
        for (const QJsonValue &node : glb.json["nodes"].toArray())
            if (node.toObject()["name"].toString() == "houseOccluder")
                occluder = node.toObject();
        EXPECT_EQ(occluder["extras"].toObject()["kind"].toString(), "occluder");
        EXPECT_EQ(occluder.contains("mesh"), hidden);
    }

    ASSERT_NO_FATAL_FAILURE(writeSample());
    const QString data = dir.path() + "/sample";
    // Returns the triangle count of one frame for a given setting. The camera looks down on the
    // sample from above, and both calls use the same view, so a difference comes from the setting.
    auto trianglesWith = [&](const char *occluders) {
        const CliRun r = run({"render", "--data", data, "--size", "160x120", "--camera", "0,8,-10,30,0",
                              "--set", QStringLiteral("Renderer/Occluders=") + occluders, "-o",
                              file("frame.png"), "missions/sample/scene2.bin"});
        EXPECT_EQ(r.status, 0) << r.errors.toStdString();
        return QJsonDocument::fromJson(r.out).object()["tris"].toInt();
    };
    // Two boxes of 12 triangles are 24. At least that many must be added; the exact count is left
    // open.
    EXPECT_GE(trianglesWith("1") - trianglesWith("0"), 24) << "both of the scene model's occluder frames";
}

// info on a model whose reading stopped prints what was read, the result code and the
// error, and fails.
TEST_F(CliTest, InfoOnAModelThatCouldNotBeReadPrintsOnlyWhatWasRead)
{
    Model model;
    model.meshes = {box("first", 1, 0), box("bad", 1, 0), box("never", 1, 0)};
    // 11 is the 0xb of the expected message. Reading stops at this second mesh, so the first is
    // reported and the third, though intact, is not.
    model.meshes[1].type = 11;
    writeModel("models/bad.4ds", model);
    Model old;
    old.version = 0x1c;
    writeModel("models/old.4ds", old);
    // Three ways to fail, each with its own result code and number of meshes: a mesh that cannot
    // be read keeps the one before it, while a wrong version or a missing file leaves none.
    const struct {
        const char *file;
        int result, meshes;
        const char *error;
    } cases[] = {{"models/bad.4ds", 5, 1, "4ds Model: \"bad.4ds\": Invalid mesh type: 0xb!"},
                 {"models/old.4ds", 4, 0, "Invalid 4ds model version: 0x1c"},
                 {"models/gone.4ds", 3, 0, "File not found: \"models/gone.4ds\""}};
    for (const auto &c : cases) {
        const CliRun r = run({"info", "--data", dir.path(), c.file});
        EXPECT_EQ(r.status, 1) << c.file;
        const QJsonObject json = QJsonDocument::fromJson(r.out).object();
        EXPECT_EQ(json["result"].toInt(), c.result) << c.file;
        EXPECT_EQ(json["meshes"].toArray().size(), c.meshes) << c.file;
        EXPECT_TRUE(json["error"].toString().contains(QLatin1String(c.error))) << r.out.toStdString();
        // Bounds are left out because they would describe only the part that was read and could be
        // taken for the size of the whole model.
        EXPECT_FALSE(json.contains("bounds")) << c.file;
    }
}

// Names relative to the data folder work from any folder in every command, loose or
// archived; a name found nowhere says where it was looked for.
TEST_F(CliTest, NamesAreLookedUpInTheDataFolderWhereverTheToolRuns)
{
    ASSERT_NO_FATAL_FAILURE(writeSample());
    ASSERT_NO_FATAL_FAILURE(writeSample({"--archives"}, "packed"));
    // The tool runs in the test's folder, whose models/ is empty.
    for (const QString &data : {dir.path() + "/sample", dir.path() + "/packed"}) {
        const QList<QStringList> commands = {
            {"check", "--strict", "--data", data, "models/crate.4ds", "maps/crate.bmp",
             "missions/sample/scene2.bin"},
            {"info", "--data", data, "models/crate.4ds"},
            {"info", "--data", data, "missions/sample/scene2.bin"},
            {"render", "--data", data, "--size", "64x48", "-o", file("f.png"), "models/crate.4ds"},
            {"export", "--data", data, "-o", file("c.glb"), "models/crate.4ds"},
            {"pick", "--data", data, "--size", "64x48", "--at", "32,24", "missions/sample/scene2.bin"}};
        for (const QStringList &arguments : commands) {
            const CliRun r = run(arguments);
            // check --strict fails on the sample's one deliberate texture error only.
            const bool brokenTexture = r.out.contains("broken.bmp") && arguments[0] == "check";
            EXPECT_EQ(r.status, brokenTexture ? 1 : 0) << arguments.join(' ').toStdString() << "\n"
                                                       << r.out.toStdString() << r.errors.toStdString();
            EXPECT_FALSE((r.out + r.errors).contains("not found")) << arguments.join(' ').toStdString();
        }
    }
    const CliRun missing = run({"check", "--data", dir.path() + "/packed", "models/nothing.4ds"});
    EXPECT_EQ(missing.status, 1);
    // The message lists the places in the order they are tried: the folder the tool runs in, then
    // the data folder, then the archives. The working folder appears because run() starts the
    // program in the test's folder.
    EXPECT_TRUE(missing.out.contains(("ERROR: File not found: \"models/nothing.4ds\": looked for \"" +
                                      dir.path() + "/models/nothing.4ds\" and \"" + dir.path() +
                                      "/packed/models/nothing.4ds\" (in any case) and in the archives")
                                         .toUtf8()))
        << missing.out.toStdString();
    EXPECT_TRUE(missing.out.contains("A2.dta")) << missing.out.toStdString();
}

// An archive that cannot be opened is said once, in each command's normal output
// (check's standard output; the messages of the others on standard error), and is
// never listed as a loose game file.
TEST_F(CliTest, ADamagedArchiveIsSaidOnceByEveryCommand)
{
    // Each entry damages the archive at a different depth: a file table that lies beyond the end,
    // a wrong signature, and a file too short for a header. The text is the beginning of the line
    // expected for it.
    const struct {
        const char *damage, *line;
    } cases[] = {{"cut", "ERROR: Archive: \"A2.dta\": File table lies outside the archive"},
                 {"magic", "ERROR: Archive: \"A2.dta\": Not an ISD0 archive!"},
                 {"tiny", "ERROR: Archive: \"A2.dta\": Too short to be an archive!"}};
    for (const auto &c : cases) {
        const QString data = dir.path() + "/" + c.damage;
        ASSERT_NO_FATAL_FAILURE(writeSample({"--archives"}, c.damage));
        QFile archive(data + "/A2.dta");
        ASSERT_TRUE(archive.open(QIODevice::ReadWrite));
        // Opened for reading and writing, so the four letters replace the signature at the start
        // and the rest stays. The other two cases shorten the file to 100 or 10 bytes.
        if (QByteArray(c.damage) == "magic")
            archive.write("XXXX");
        else
            archive.resize(QByteArray(c.damage) == "cut" ? 100 : 10);
        archive.close();
        const CliRun checked = run({"check", "--data", data, "models/crate.4ds"});
        EXPECT_EQ(checked.status, 1);
        // Counted and not just searched for: several parts of the program may try the same
        // archive, and the user should still read about it once.
        EXPECT_EQ(checked.out.count(c.line), 1) << checked.out.toStdString();
        for (const QStringList &arguments :
             {QStringList{"info", "--data", data, "models/crate.4ds"},
              QStringList{"export", "--data", data, "-o", file("x.glb"), "models/crate.4ds"},
              QStringList{"render", "--data", data, "--size", "32x32", "-o", file("x.png"),
                          "models/crate.4ds"}}) {
            // Only the message is checked here and not the status, since the point is that each
            // command says it exactly once on standard error.
            const CliRun r = run(arguments);
            EXPECT_EQ(r.errors.count(c.line), 1) << arguments[0].toStdString() << r.errors.toStdString();
        }
        const CliRun listed = run({"list", "--data", data});
        EXPECT_EQ(listed.errors.count(c.line), 1) << listed.errors.toStdString();
        EXPECT_FALSE(listed.out.toLower().contains("a2.dta")) << listed.out.toStdString();
        EXPECT_EQ(listed.status, 1) << "what the archive holds could not be listed";
        // The output folder gets the name of the damage, so the three rounds do not meet each
        // other's files.
        const CliRun extracted = run({"extract", "--data", data, "-o", file(QString("out_") + c.damage)});
        EXPECT_EQ(extracted.errors.count(c.line), 1) << extracted.errors.toStdString();
        EXPECT_EQ(extracted.status, 1) << extracted.errors.toStdString();
    }
}

// Our sample's and city's lamps shine where they light: down onto the street.
TEST_F(CliTest, WrittenLampsShineDown)
{
    ASSERT_NO_FATAL_FAILURE(writeSample());
    ASSERT_NO_FATAL_FAILURE(writeSample({"--city"}, "city"));
    for (const QString &mission :
         {dir.path() + "/sample/missions/sample/scene2.bin", dir.path() + "/city/missions/city/scene2.bin"}) {
        // The data folder is two levels above the mission's folder, which fits both the sample and
        // the city.
        const CliRun r = run({"info", "--data", QFileInfo(mission).absolutePath() + "/../..", mission});
        ASSERT_EQ(r.status, 0) << r.errors.toStdString();
        int aimed = 0;
        for (const QJsonValue &value : QJsonDocument::fromJson(r.out).object()["lights"].toArray()) {
            const QJsonObject light = value.toObject();
            const int type = light["type"].toInt();
            // Lights of other types have no direction that means anything here, so they are passed
            // over. They are not counted either, and the number at the end covers aimed lights
            // alone.
            if (type != 2 && type != 3) // spot and directional lights have a direction
                continue;
            ++aimed;
            // Index 1 is the height. For a direction of length 1, a value of -0.3 is about 17
            // degrees below the horizontal, so lamps that point sideways or up fail.
            EXPECT_LT(light["direction"].toArray()[1].toDouble(), -0.3)
                << light["name"].toString().toStdString() << " in " << mission.toStdString();
        }
        EXPECT_GE(aimed, 2) << mission.toStdString();
    }
}

// What real models hold and our other data never had: a file time of 0, no materials,
// a tab in a name, a character (a skinned single morph with 18 joints and a target), a
// car's 45 dummies, glows on a plane, both billboard modes, a sector with portals, and
// degenerate faces. Each checks clean, is described and exports valid glTF.
TEST_F(CliTest, ModelsShapedLikeRealOnesCheckDescribeAndExport)
{
    ASSERT_TRUE(gamewriter::writeFile(file("maps/skin.bmp").toStdString(), texture(8).bytes()));
    Material skin;
    skin.diffuseName = "skin.bmp";
    Material flare = skin;
    flare.flags = 0x80000000; // additive
    // The key becomes the file name and is looked up again in the table of mesh counts below, so a
    // model added here needs an entry there to be described and exported.
    std::map<QString, Model> models;
    models["character"] = character("skin.bmp");

    Model car;
    car.stamp = {0x5e3a1c00u, 0x01c2b4f7u}; // a file time, where the others have 0
    car.materials = {skin};
    car.meshes = {box("body", 2, 1)};
    // Places the dummies in 9 rows of 5: i % 5 gives x from -2 to 2 and i / 5 gives z from -4 to
    // 4. Dummy 7, for example, is at x = 0 and z = -3.
    for (int i = 0; i < 45; ++i) {
        Mesh dummy;
        dummy.type = 6;
        dummy.name = "dummy" + std::to_string(i);
        dummy.parent = 1;
        dummy.position = {static_cast<float>(i % 5) - 2, 0.5f, static_cast<float>(i / 5) - 4};
        dummy.bounds = {Vec3{-0.1f, -0.1f, -0.1f}, Vec3{0.1f, 0.1f, 0.1f}};
        car.meshes.push_back(dummy);
    }
    models["car"] = car;

    Model plane;
    plane.materials = {skin, flare};
    plane.meshes = {box("fuselage", 1, 1)};
    // Four lights at the corners of a rectangle: odd numbers are on the right, and the first two
    // are in front. Each has two glows that use the second material.
    for (int side = 0; side < 4; ++side) {
        Mesh light;
        light.name = "wingLight" + std::to_string(side);
        light.visualType = 6;
        light.parent = 1;
        light.position = {side % 2 ? 4.0f : -4.0f, 0, side < 2 ? 1.0f : -1.0f};
        light.glows = {{0.0f, 2}, {0.6f, 2}};
        plane.meshes.push_back(light);
    }
    models["plane"] = plane;

    Model billboards;
    billboards.materials = {skin};
    Mesh turning = quad("aboutY", 1, 1), free = quad("free", 1, 1);
    turning.visualType = free.visualType = 4;
    // The first quad may turn about one axis only, the second is free. They differ in axisLock,
    // and the free one stands 3 units aside so the two do not cover each other.
    turning.rotationAxis = 1;
    turning.axisLock = 1;
    free.axisLock = 0;
    free.position = {3, 0, 0};
    billboards.meshes = {turning, free};
    models["billboards"] = billboards;

    Model building;
    building.materials = {skin};
    Mesh room;
    room.type = 5;
    room.name = "room";
    room.vertices = {{-5, 0, -5}, {5, 0, -5}, {5, 4, 5}, {-5, 4, 5}};
    room.faces = {{0, 1, 2}, {0, 2, 3}};
    room.bounds = {Vec3{-5, 0, -5}, Vec3{5, 4, 5}};
    // One portal with four corners and one with three, so the reader cannot rely on a fixed
    // number.
    room.portals = {Portal{{{-1, 0, 5}, {1, 0, 5}, {1, 2, 5}, {-1, 2, 5}}},
                    Portal{{{5, 0, -1}, {5, 0, 1}, {5, 2, 1}}}};
    building.meshes = {box("walls", 4, 1), room, occluderBox("wallsOccluder", {3.9f, 3.9f, 3.9f})};
    models["building"] = building;

    Model bare; // no materials at all
    bare.meshes = {box("plain", 1, 0)};
    models["bare"] = bare;

    Model tabbed;
    tabbed.materials = {skin};
    tabbed.meshes = {box("door\tleft", 1, 1)};
    models["tabbed"] = tabbed;

    Model degenerate;
    degenerate.materials = {skin};
    degenerate.meshes = {quad("street", 5, 1)};
    // The first added face repeats one vertex three times and shrinks to a point; the second uses
    // two different vertices and shrinks to a line. This is where the warning's \"Points: 1,
    // lines: 1\" comes from.
    degenerate.meshes[0].lods[0].groups[0].faces.push_back({1, 1, 1});
    degenerate.meshes[0].lods[0].groups[0].faces.push_back({0, 2, 2});
    models["degenerate"] = degenerate;

    QStringList names;
    for (const auto &entry : models) {
        writeModel("models/" + entry.first + ".4ds", entry.second);
        names << "models/" + entry.first + ".4ds";
    }
    // Degenerate faces are worth a warning, which --strict fails on; everything else is clean.
    const CliRun checked = run(QStringList{"check", "--data", dir.path()} + names);
    // All models in one run: the warning about the degenerate faces leaves the normal status at 0
    // but fails the strict run. After that model is removed from the list, the strict run must
    // pass, so nothing else may give a warning.
    EXPECT_EQ(checked.status, 0) << checked.out.toStdString();
    EXPECT_EQ(run(QStringList{"check", "--strict", "--data", dir.path()} + names).status, 1);
    names.removeAll("models/degenerate.4ds");
    EXPECT_EQ(run(QStringList{"check", "--strict", "--data", dir.path()} + names).status, 0);
    EXPECT_FALSE(checked.out.contains("ERROR")) << checked.out.toStdString();
    EXPECT_TRUE(
        checked.out.contains("Mesh: \"street\", Level of detail: 0, Material group: 0: Has degenerated "
                             "faces! Points: 1, lines: 1!"))
        << checked.out.toStdString();

    // The numbers follow from the models above: a body and 45 dummies make 46, a fuselage and 4
    // lights make 5, and walls, room and occluder make 3.
    const std::map<QString, int> meshCounts = {{"character", 21}, {"car", 46},      {"plane", 5},
                                               {"billboards", 2}, {"building", 3},  {"bare", 1},
                                               {"tabbed", 1},     {"degenerate", 1}};
    for (const auto &entry : meshCounts) {
        const CliRun r = run({"info", "--data", dir.path(), "models/" + entry.first + ".4ds"});
        EXPECT_EQ(r.status, 0) << entry.first.toStdString();
        const QJsonObject json = QJsonDocument::fromJson(r.out).object();
        const QJsonArray meshes = json["meshes"].toArray();
        EXPECT_EQ(meshes.size(), entry.second) << entry.first.toStdString();
        if (entry.first == "character") {
            EXPECT_EQ(meshes[0].toObject()["visualType"].toInt(), 3);
            // Joints are recognised by type 10. The remaining 3 of the 21 meshes are not joints.
            int joints = 0;
            for (const QJsonValue &mesh : meshes)
                joints += mesh.toObject()["type"].toInt() == 10;
            EXPECT_EQ(joints, 18);
        }
        if (entry.first == "tabbed") {
            EXPECT_EQ(meshes[0].toObject()["name"].toString(), "door\tleft");
        }
        if (entry.first == "bare") {
            EXPECT_TRUE(json["materials"].toArray().isEmpty());
        }

        // Outputs go to the exports folder, since the test's folder is the data folder of these
        // runs.
        const QString output = exported(entry.first + ".glb");
        const CliRun written =
            run({"export", "--data", dir.path(), "-o", output, "models/" + entry.first + ".4ds"});
        ASSERT_EQ(written.status, 0) << entry.first.toStdString() << written.errors.toStdString();
        const QJsonObject issues = validated(output);
        EXPECT_EQ(issues["numErrors"].toInt(-1), 0)
            << entry.first.toStdString() << QJsonDocument(issues).toJson().toStdString();
        EXPECT_EQ(issues["numWarnings"].toInt(-1), 0)
            << entry.first.toStdString() << QJsonDocument(issues).toJson().toStdString();
        if (entry.first == "tabbed") {
            Glb glb;
            ASSERT_TRUE(glb.read(output));
            // The mesh is at index 1 because a node for the file itself comes before it. The tab
            // must survive in the name, where JSON stores it escaped.
            EXPECT_EQ(glb.json["nodes"].toArray()[1].toObject()["name"].toString(), "door\tleft");
        }
    }
}

// Animations from the command line: a 5DS described exactly, a model posed at a time,
// a mission's prop drawn where its own animation has it, a damaged file refused.
TEST_F(CliTest, AnimationsDescribedPosedAndDrawn)
{
    ASSERT_NO_FATAL_FAILURE(writeSample());
    const QString data = dir.path() + "/sample";
    const CliRun described = run({"info", "--data", data, "anims/walk.5ds"});
    ASSERT_EQ(described.status, 0) << described.errors.toStdString();
    const QJsonObject walk = QJsonDocument::fromJson(described.out).object();
    EXPECT_EQ(walk["file"].toString(), "walk.5ds");
    EXPECT_EQ(walk["version"].toInt(), 20);
    EXPECT_EQ(walk["endFrame"].toInt(), 24);
    // 24 frames in 0.96 s are 25 frames a second. The same rate places the pose below: 0.48 s is
    // frame 12, the middle of the walk.
    EXPECT_DOUBLE_EQ(walk["seconds"].toDouble(), 0.96);
    const QJsonArray tracks = walk["tracks"].toArray();
    // The expectations address the tracks by their position, so their order in the file must be
    // kept by the reader.
    ASSERT_EQ(tracks.size(), 11);
    EXPECT_EQ(
        tracks[0].toObject(),
        (QJsonObject{
            {"name", "l_thigh"}, {"rotationKeys", 5}, {"positionKeys", 0}, {"scaleKeys", 0}, {"events", 0}}));
    EXPECT_EQ(tracks[9].toObject()["positionKeys"].toInt(), 5) << "base";
    EXPECT_EQ(tracks[10].toObject()["events"].toInt(), 2) << "notify";

    // At 0.48 s (frame 12) the left thigh has swung back 30 degrees about x; the base is
    // at its rest height; untouched frames keep their rest values.
    const CliRun posed =
        run({"info", "--data", data, "--anim", "anims/walk.5ds", "--time", "0.48", "models/character.4ds"});
    ASSERT_EQ(posed.status, 0) << posed.errors.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(posed.out).object();
    EXPECT_EQ(json["unmatched"].toArray(), QJsonArray());
    // The pose is a list in the order of the model's frames. It is turned into a map so that the
    // checks can name a frame and do not depend on that order.
    std::map<QString, QJsonObject> pose;
    for (const QJsonValue &frame : json["pose"].toArray())
        pose[frame.toObject()["name"].toString()] = frame.toObject();
    const QJsonArray thigh = pose["l_thigh"]["rotation"].toArray();
    // A quaternion holds half the angle, so 30 degrees back about x gives cos(-15 degrees), about
    // 0.966, and sin(-15 degrees), about -0.259. The pose lists w first, so index 0 is the cosine.
    EXPECT_NEAR(thigh[0].toDouble(), std::cos(-15 * 3.14159265358979 / 180), 1e-6);
    EXPECT_NEAR(thigh[1].toDouble(), std::sin(-15 * 3.14159265358979 / 180), 1e-6);
    EXPECT_NEAR(pose["base"]["position"].toArray()[1].toDouble(), 0.95, 1e-6);
    // The neck has no track in this animation. It must keep the position from the model, and its
    // rotation must be the identity, 1, 0, 0, 0.
    EXPECT_EQ(pose["neck"]["position"].toArray(), (QJsonArray{0, 0.2f, 0}));
    EXPECT_EQ(pose["neck"]["rotation"].toArray(), (QJsonArray{1, 0, 0, 0}));

    // Tracks for frames a model lacks are named.
    const CliRun other = run({"info", "--data", data, "--anim", "anims/walk.5ds", "models/crate.4ds"});
    // The crate has none of the walking figure's frames, so all 11 tracks are left over. This is
    // not an error: info still prints the model.
    EXPECT_EQ(QJsonDocument::fromJson(other.out).object()["unmatched"].toArray().size(), 11);
    EXPECT_FALSE(QJsonDocument::fromJson(other.out).object()["ownAnimation"].toBool());
    const CliRun sign = run({"info", "--data", data, "models/turnsign.4ds"});
    EXPECT_TRUE(QJsonDocument::fromJson(sign.out).object()["ownAnimation"].toBool()) << "its last byte asks";
    // The warning gives the count once; the names are info's.
    EXPECT_EQ(other.errors.count("WARNING: 5ds Animation:"), 1) << other.errors.toStdString();
    EXPECT_TRUE(
        other.errors.contains("WARNING: 5ds Animation: \"walk.5ds\": 11 of its 11 tracks drive no frame "
                              "of \"crate.4ds\"!"))
        << other.errors.toStdString();
    EXPECT_FALSE(other.errors.contains("l_thigh")) << other.errors.toStdString();

    // The sample's turning sign: a quarter turn apart, the frames differ; the same
    // moment gives the same frame.
    auto frameAt = [&](const char *seconds, const QString &name) {
        const CliRun r =
            run({"render", "--data", data, "--time", seconds, "--size", "160x120", "--camera",
                 "-2.5,0.5,5,10,0", "--no-overlay", "-o", file(name), "missions/sample/scene2.bin"});
        EXPECT_EQ(r.status, 0) << r.errors.toStdString();
        return QImage(file(name));
    };
    // Drawing the same moment twice shows that the frame depends on --time and not on the clock.
    // Without the second picture, the difference between the first two could come from chance.
    const QImage start = frameAt("0", "a.png"), quarter = frameAt("0.5", "b.png"),
                 again = frameAt("0", "c.png");
    EXPECT_NE(start, quarter);
    EXPECT_EQ(start, again);
    // A function called on the spot, so that the image can be const and the run's result is
    // checked in the same place. The moment is 0.5 s, where the sign would be turned if it were
    // animated.
    const QImage off = [&] {
        const CliRun r =
            run({"render", "--data", data, "--time", "0.5", "--set", "RendererCategory/Animate=0", "--size",
                 "160x120", "--camera", "-2.5,0.5,5,10,0", "--no-overlay", "-o", file("d.png"),
                 "missions/sample/scene2.bin"});
        EXPECT_EQ(r.status, 0);
        return QImage(file("d.png"));
    }();
    EXPECT_EQ(off, start) << "Animate off: the rest pose";

    QFile damaged(data + "/anims/broken.5ds");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The length has to be given because the data contains zero bytes; without it the text would
    // end at the first one.
    damaged.write("5DS\0\x7a\0", 6);
    damaged.close();
    const CliRun refused = run({"info", "--data", data, "anims/broken.5ds"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(
        refused.errors.contains("ERROR: 5ds Animation: \"broken.5ds\": Too short to be an animation!"))
        << refused.errors.toStdString();
    // The model is valid, but --time has no meaning without an animation to pose, so this is a
    // mistake on the command line.
    EXPECT_EQ(run({"info", "--data", data, "--time", "1", "models/crate.4ds"}).status, 2)
        << "--time needs --anim";
}

// The walking character to glTF: one animation per 5DS with channels for the frames its
// tracks drive (written as parts, converted as static nodes are), the cues in extras,
// the body a skin over the joints; the validator finds nothing, and Blender (where
// installed) plays the action with the body moving.
TEST_F(CliTest, TheWalkingCharacterExportsAsAnAnimatedSkin)
{
    ASSERT_NO_FATAL_FAILURE(writeSample());
    const QString data = dir.path() + "/sample";
    // The export without animation is the reference for the rest pose: its nodes still have
    // matrices, and the animated export must describe the same placements in parts.
    ASSERT_EQ(run({"export", "--data", data, "-o", file("still.glb"), "models/character.4ds"}).status, 0);
    const CliRun exported = run({"export", "--data", data, "--anim", "anims/walk.5ds", "-o", file("walk.glb"),
                                 "models/character.4ds"});
    ASSERT_EQ(exported.status, 0) << exported.errors.toStdString();
    const QJsonObject issues = validated(file("walk.glb"));
    EXPECT_EQ(issues["numErrors"].toInt(-1), 0) << QJsonDocument(issues).toJson().toStdString();
    EXPECT_EQ(issues["numWarnings"].toInt(-1), 0) << QJsonDocument(issues).toJson().toStdString();

    Glb still, walk;
    ASSERT_TRUE(still.read(file("still.glb")));
    ASSERT_TRUE(walk.read(file("walk.glb")));
    const QJsonArray animations = walk.json["animations"].toArray();
    ASSERT_EQ(animations.size(), 1);
    const QJsonObject animation = animations[0].toObject();
    EXPECT_EQ(animation["name"].toString(), "walk.5ds");
    // 8 rotated limbs, back1's rotation, base's rotation and position.
    EXPECT_EQ(animation["channels"].toArray().size(), 11);
    const QJsonObject firstInput =
        walk.json["accessors"]
            .toArray()[animation["samplers"].toArray()[0].toObject()["input"].toInt()]
            .toObject();
    // The largest key time is the length of the animation in seconds, not in frames.
    EXPECT_NEAR(firstInput["max"].toArray()[0].toDouble(), 0.96, 1e-6);
    const QJsonArray cues = animation["extras"].toObject()["events"].toArray();
    ASSERT_EQ(cues.size(), 2);
    EXPECT_EQ(cues[1].toObject()["event"].toInt(), 2);

    // An animated node at rest is the static node's matrix, taken apart.
    auto nodeNamed = [](const Glb &glb, const QString &name) {
        // Returns the first node with this name, or an empty object. An empty one fails the size
        // check on the rotation below instead of passing unnoticed.
        for (const QJsonValue &node : glb.json["nodes"].toArray())
            if (node.toObject()["name"].toString() == name)
                return node.toObject();
        return QJsonObject();
    };
    for (const QString &name :
         {QStringLiteral("l_thigh"), QStringLiteral("base"), QStringLiteral("r_elbow")}) {
        const QJsonArray matrix = nodeNamed(still, name)["matrix"].toArray();
        const QJsonObject parts = nodeNamed(walk, name);
        EXPECT_FALSE(parts.contains("matrix")) << name.toStdString();
        const QJsonArray t = parts["translation"].toArray(), q = parts["rotation"].toArray(),
                         s = parts["scale"].toArray();
        ASSERT_EQ(q.size(), 4) << name.toStdString();
        const double x = q[0].toDouble(), y = q[1].toDouble(), z = q[2].toDouble(), w = q[3].toDouble();
        // The rotation matrix of the quaternion, stored column by column, so that element c * 3 +
        // row can be compared directly with glTF's c * 4 + row.
        const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
                             2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                             2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
        // Used when the static node has no matrix, which in glTF means identity.
        const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 3; ++row) {
                const double expected =
                    matrix.size() == 16 ? matrix[c * 4 + row].toDouble() : identity[c * 4 + row];
                // The scale multiplies whole columns of the rotation, as in translation times
                // rotation times scale; the fourth column is the translation. The bottom row is
                // left out, as it is the same for all such matrices.
                const double got = c < 3 ? r[c * 3 + row] * s[c].toDouble() : t[row].toDouble();
                EXPECT_NEAR(got, expected, 1e-5) << name.toStdString() << " column " << c << " row " << row;
            }
    }
    // The body is a skin over the mesh's own frame and its 18 joints.
    const QJsonArray skins = walk.json["skins"].toArray();
    ASSERT_EQ(skins.size(), 1);
    // 18 joints and the mesh's own frame give 19. Vertices that follow no joint need that extra
    // one to stay with the mesh.
    EXPECT_EQ(skins[0].toObject()["joints"].toArray().size(), 19);

    QString why;
    const QString blender = blenderOrWhy(why);
    // Skipped only here, at the end, so the checks before have already run. The text says which
    // half was not covered.
    if (blender.isEmpty())
        GTEST_SKIP() << why.toStdString() << ": the glTF side is checked, the import is not";
    QProcess importer;
    importer.start(blender, {"-b", "--python", QStringLiteral(QUARLOW_BLENDER_CHECK), "--", file("walk.glb"),
                             file("walk.json")});
    ASSERT_TRUE(importer.waitForFinished(120000));
    QFile report(file("walk.json"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly))
        << importer.readAllStandardOutput().right(3000).toStdString();
    const QJsonObject facts = QJsonDocument::fromJson(report.readAll()).object();
    const QJsonObject actions = facts["actions"].toObject();
    ASSERT_EQ(actions.size(), 1);
    const QJsonArray range = actions.begin().value().toArray();
    // Blender converts seconds to its own 24 frames a second, so 0.96 s last 23.04 of its frames,
    // although the animation has 24 frames of its own.
    EXPECT_NEAR(range[1].toDouble() - range[0].toDouble(), 0.96 * 24, 0.1) << "24 frames a second in Blender";
    EXPECT_GT(facts["skinnedMoved"].toDouble(), 0.1) << "the body moves with its joints";
}

// A mission's logic through the command line: counts by kind, every record with
// --records, and effects.bin and the text database read on their own.
TEST_F(CliTest, InfoTellsWhoAndWhatTheSamplesFramesAre)
{
    writeSample();
    const QString data = file("sample");
    // Without --records only totals are printed. The check that actorRecords is absent keeps the
    // short form short.
    const CliRun counts = run({"info", "--data", data, data + "/missions/sample/scene2.bin"});
    ASSERT_EQ(counts.status, 0) << counts.errors.toStdString();
    const QJsonObject mission = QJsonDocument::fromJson(counts.out).object();
    // Seven records of seven kinds, one each. The kinds are object keys and so appear as text.
    // Every record found its frame, hence `unbound` 0.
    EXPECT_EQ(
        mission["actors"].toObject(),
        (QJsonObject{
            {"records", 7},
            {"byKind", QJsonObject{{"2", 1}, {"4", 1}, {"5", 1}, {"6", 1}, {"18", 1}, {"27", 1}, {"35", 1}}},
            {"unbound", 0},
            {"damaged", 0}}));
    EXPECT_EQ(mission["globalScripts"].toInt(), 2);
    EXPECT_EQ(mission["sounds"].toInt(), 1);
    EXPECT_EQ(mission["effects"].toObject()["placements"].toInt(), 1);
    EXPECT_FALSE(mission.contains("actorRecords"));

    const CliRun records = run({"info", "--records", "--data", data, data + "/missions/sample/scene2.bin"});
    const QJsonArray actors = QJsonDocument::fromJson(records.out).object()["actorRecords"].toArray();
    ASSERT_EQ(actors.size(), 7);
    QJsonObject gangster;
    // Looks the actor up by name and not by position. If it were missing, the empty object would
    // fail the first comparison, where the kind would be 0.
    for (const QJsonValue &a : actors)
        if (a.toObject()["name"] == "gangster01")
            gangster = a.toObject();
    EXPECT_EQ(gangster["kind"].toInt(), 27);
    EXPECT_EQ(gangster["kindName"].toString(), "enemy");
    EXPECT_TRUE(gangster["bound"].toBool());
    const QJsonObject stats = gangster["data"].toObject();
    EXPECT_EQ(stats["energy"].toDouble(), 100);
    EXPECT_EQ(stats["mass"].toDouble(), 80);
    EXPECT_EQ(stats["humanType"].toInt(), 16);
    // The script must end at its last line. Anything stored behind the terminating zero byte would
    // follow \"end\" and fail this check.
    EXPECT_TRUE(stats["script"].toString().endsWith("end\r\n")) << "cut at its first NUL";

    const CliRun effects = run({"info", "--records", "--data", data, data + "/missions/sample/effects.bin"});
    EXPECT_EQ(effects.status, 0);
    EXPECT_EQ(
        QJsonDocument::fromJson(effects.out).object()["records"].toArray()[0].toObject()["type"].toInt(), 5);
    const CliRun texts = run({"info", "--records", "--data", data, data + "/tables/textdb_en.def"});
    EXPECT_EQ(texts.status, 0);
    // The texts are keyed by their number written as text. The apostrophe is the typographic one,
    // so the test also covers the conversion from the file's encoding to Unicode.
    EXPECT_EQ(QJsonDocument::fromJson(texts.out).object()["records"].toObject()["4051"].toString(),
              QString::fromUtf8("An Offer You Can\u2019t Refuse"));

    // The export carries the roles: on the frames' nodes, effects as empty nodes, the
    // mission's scripts on the scene.
    const QString gltf = exported("roles.gltf");
    ASSERT_EQ(run({"export", "--data", data, "-o", gltf, data + "/missions/sample/scene2.bin"}).status, 0);
    QFile gltfFile(gltf);
    ASSERT_TRUE(gltfFile.open(QIODevice::ReadOnly));
    const QJsonObject document = QJsonDocument::fromJson(gltfFile.readAll()).object();
    // Only the extras are kept for each name, as the roles are all stored there. A node without
    // extras gives an empty object.
    QMap<QString, QJsonObject> extrasByName;
    for (const QJsonValue &node : document["nodes"].toArray())
        extrasByName[node.toObject()["name"].toString()] = node.toObject()["extras"].toObject();
    EXPECT_EQ(extrasByName["gangster01"]["actor"].toObject()["kindName"].toString(), "enemy");
    EXPECT_EQ(extrasByName["door01"]["actor"].toObject()["data"].toObject()["locked"].toInt(), 1);
    // The trigger has no geometry of its own, yet it must still appear in the export, because
    // other programs could not find its position otherwise.
    EXPECT_EQ(extrasByName["startTrigger"]["actor"].toObject()["kind"].toInt(), 5)
        << "a trigger is an empty node";
    EXPECT_EQ(extrasByName["sndFountain"]["sound"].toObject()["file"].toString(), "fountain.wav");
    EXPECT_EQ(extrasByName["effect 0"]["effect"].toObject()["type"].toInt(), 5);
    const QJsonObject sceneExtras = document["scenes"].toArray()[0].toObject()["extras"].toObject();
    // Scripts that belong to the whole mission have no node to hang on, so they are stored with
    // the scene.
    EXPECT_EQ(sceneExtras["globalScripts"].toArray().size(), 2);
    EXPECT_EQ(sceneExtras["textLanguage"].toString(), "en");

    // A damaged effects file is one ERROR and a failed check.
    QFile effectsFile(data + "/missions/sample/effects.bin");
    ASSERT_TRUE(effectsFile.open(QIODevice::ReadWrite));
    // Takes 10 bytes off the end, so the last record is incomplete. The count below requires a
    // single ERROR line for it.
    effectsFile.resize(effectsFile.size() - 10);
    effectsFile.close();
    const CliRun check = run({"check", "--data", data, data + "/missions/sample/effects.bin"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(QString::fromLocal8Bit(check.out).count("ERROR: "), 1) << check.out.toStdString();
}

// A picture is never written over a file the render reads or into a game data folder:
// the mission's scene.4ds stays a model.
TEST_F(CliTest, RenderNeverWritesIntoTheGameData)
{
    writeSample();
    const QString data = file("sample");
    const QString scene4ds = data + "/missions/sample/scene.4ds";
    // The scene model's bytes are kept from before the attempts, since a picture written over it
    // could leave a file of the same name that still exists.
    QFile before(scene4ds);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray model = before.readAll();
    before.close();
    // A name that belongs to the mission's own model, the very model being rendered, and a new
    // name inside the data folder. The second case has no --data, so the folder has to be derived
    // from the place of the model.
    const struct {
        QStringList arguments;
        const char *says;
    } cases[] = {
        {{"render", "--data", data, "-o", scene4ds, data + "/missions/sample/scene2.bin"},
         "game data folder"},
        {{"render", "-o", data + "/models/crate.4ds", data + "/models/crate.4ds"}, "game data folder"},
        {{"render", "--data", data, "-o", data + "/shot.png", data + "/missions/sample/scene2.bin"},
         "game data folder"},
    };
    // The refusal is status 1 with a reason, not a usage error: the command line is well formed
    // and only the place is not allowed.
    for (const auto &c : cases) {
        const CliRun r = run(c.arguments);
        EXPECT_EQ(r.status, 1) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(r.errors.contains(c.says)) << r.errors.toStdString();
    }
    QFile after(scene4ds);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), model);
    EXPECT_FALSE(QFile::exists(data + "/shot.png"));
    // The same render with an allowed place must succeed, which shows that the refusals above were
    // about the output and not about the mission.
    EXPECT_EQ(
        run({"render", "--data", data, "-o", exported("shot.png"), data + "/missions/sample/scene2.bin"})
            .status,
        0);
}
