// quarlow-cli: checks and describes game files with the viewer's own engine code.

#include "app/cli/CHeadlessEngine.h"
#include "app/cli/ModelInfo.h"
#include "engine/TextHelpers.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

const char USAGE[] = "Usage: quarlow-cli COMMAND [--data DIR] FILE...\n"
                     "\n"
                     "Commands:\n"
                     "  check FILE...    load 4DS models and BMP textures as the viewer does and print\n"
                     "                   every message the engine logs; exit 1 if any file failed\n"
                     "  info FILE.4ds    print the structure of a model as JSON\n"
                     "\n"
                     "Options:\n"
                     "  --data DIR       the game data folder (default: the current folder)\n"
                     "  -h, --help       show this text\n";

void printToStdout(std::string message)
{
    std::fwrite(message.data(), 1, message.size(), stdout);
    std::fputc('\n', stdout);
}

std::string lowerSuffix(const std::string &path) { return QFileInfo(QString::fromLocal8Bit(path.c_str())).suffix().toLower().toStdString(); }

// GL needs an X server. Without a display, run again under a virtual one.
void reexecUnderXvfb(int argc, char **argv)
{
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QUARLOW_CLI_XVFB"))
        return;
    ::setenv("QUARLOW_CLI_XVFB", "1", 1);
    std::vector<char *> args;
    static char xvfb[] = "xvfb-run", automatic[] = "-a", screen[] = "-s", size[] = "-screen 0 640x480x24";
    args.insert(args.end(), {xvfb, automatic, screen, size});
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execvp(xvfb, args.data());
    // No xvfb-run: carry on and let the context creation report the failure.
}

int loadModel(CHeadlessEngine &engine, const std::string &path, C4dsModelInstance &instance)
{
    const int result = engine.models.loadModel(path, OPEN_READ, &instance);
    if (instance.modelIndex >= 0) {
        const C4dsModel &model = engine.models.models[instance.modelIndex];
        model.createInstance(&instance);
        model.link(&instance);
        model.updateMatrices(&instance);
        model.updateBounds(&instance, -1);
    }
    return result;
}

int check(CHeadlessEngine &engine, const std::vector<std::string> &files)
{
    engine.log.callback = printToStdout;
    engine.log.mirrorToStderr = false;
    bool allLoaded = true;
    std::vector<C4dsModelInstance> instances(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string &file = files[i];
        const std::string suffix = lowerSuffix(file);
        if (suffix == "4ds") {
            allLoaded = loadModel(engine, file, instances[i]) == MODEL_OK && allLoaded;
            engine.loadAllTextures();
        } else if (suffix == "bmp") {
            const int index = engine.maps.addMap(file, file, OPEN_READ);
            engine.loadAllTextures();
            const CMapEntry &entry = engine.maps.maps[index];
            allLoaded = entry.width > 0 && entry.texture != engine.maps.maps[1].texture && allLoaded;
        } else {
            engine.log.print("ERROR: Unknown kind of file: \"" + fileNameOf(file) + "\"!");
            allLoaded = false;
        }
    }
    std::fflush(stdout);
    return allLoaded ? 0 : 1;
}

int info(CHeadlessEngine &engine, const std::string &file)
{
    C4dsModelInstance instance;
    const int result = loadModel(engine, file, instance);
    engine.loadAllTextures();
    const QJsonObject json = modelInfo(file, engine.models.models[instance.modelIndex], instance);
    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Indented);
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
    std::fflush(stdout);
    return result == MODEL_OK ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        }
    }
    reexecUnderXvfb(argc, argv);
    QGuiApplication application(argc, argv);

    QCommandLineParser parser;
    QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Game data folder."), QStringLiteral("DIR"));
    parser.addOption(data);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("check or info"));
    if (!parser.parse(application.arguments())) {
        std::fprintf(stderr, "%s\n\n%s", qPrintable(parser.errorText()), USAGE);
        return 2;
    }
    const QStringList positional = parser.positionalArguments();
    const QString command = positional.value(0);
    std::vector<std::string> files;
    for (int i = 1; i < positional.size(); ++i)
        files.push_back(positional[i].toLocal8Bit().toStdString());
    if ((command != QLatin1String("check") && command != QLatin1String("info")) || files.empty() ||
        (command == QLatin1String("info") && files.size() != 1)) {
        std::fputs(USAGE, stderr);
        return 2;
    }

    std::string gamePath = (parser.isSet(data) ? parser.value(data) : QDir::currentPath()).toLocal8Bit().toStdString();
    CHeadlessEngine engine;
    engine.log.mirrorToStderr = false; // start-up lines are not what the user asked for
    if (!engine.start(gamePath)) {
        std::fputs("quarlow-cli: no OpenGL context could be made\n", stderr);
        return 1;
    }
    if (command == QLatin1String("check"))
        return check(engine, files);
    engine.log.mirrorToStderr = true; // messages go to standard error, the JSON to standard output
    return info(engine, files[0]);
}
