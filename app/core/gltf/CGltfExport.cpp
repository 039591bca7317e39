// The glTF export: the document, its buffers and how its files are written.

#include "app/core/gltf/GltfExportParts.h"

using namespace gltf;

CGltfExport::CGltfExport(CEngineSystems &engine, const CGltfOptions &chosen)
    : systems(engine), options(chosen)
{
}

double photometricIntensity(std::uint32_t type, double power, double nearEnd, double farEnd)
{
    // The viewer lights a white surface facing a light with the light's power p (its
    // colour times p), a point or spot light fading linearly from its near to its far
    // range. A renderer that follows KHR_lights_punctual reflects from a white surface
    // E / pi of the illuminance E it receives, E = lux for a directional light and
    // candela / d^2 at distance d for a point light, once lumens are read as watts at
    // 683 lm/W (Blender's importer does so). So: a directional light of p is
    // 683 pi p lux; a point or spot light matches the viewer halfway along its range,
    // d = (near + far) / 2, where the viewer gives p / 2: 683 pi d^2 p / 2 candela (one
    // at the near end of a range that does not grow: 683 pi near^2 p, at least 1 unit).
    const double PHOTOMETRIC = 683.0 * PI;
    power = std::max(0.0, power);
    if (type == 3)
        return PHOTOMETRIC * power;
    if (farEnd > nearEnd) {
        const double halfway = (nearEnd + farEnd) / 2;
        return PHOTOMETRIC * halfway * halfway * power / 2;
    }
    const double reach = std::max(1.0, nearEnd);
    return PHOTOMETRIC * reach * reach * power;
}

CMatrix4 CGltfExport::mirrored(const CMatrix4 &m)
{
    // S M S with S = diag(-1, 1, 1, 1): the same x mirror the viewer draws with.
    CMatrix4 out;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            const float sign = ((row == 0) != (column == 0)) ? -1.0f : 1.0f;
            out.m[column * 4 + row] = sign * m.m[column * 4 + row];
        }
    return out;
}

QJsonArray CGltfExport::matrixOf(const CMatrix4 &m)
{
    const CMatrix4 world = mirrored(m);
    QJsonArray out;
    for (float value : world.m)
        out.append(static_cast<double>(value));
    return out;
}

namespace {

// The name the files beside a .gltf take after it: its own, or, when it is not text
// (bytes that are no UTF-8), with each such byte written "%XX", so that every glTF
// reader can name them.
QString companionStem(const QString &stem)
{
    const QString shown = shownName(stem);
    if (shown == stem)
        return stem;
    QString out = shown;
    for (int at = out.indexOf(QLatin1String("\\x")); at >= 0; at = out.indexOf(QLatin1String("\\x"), at))
        out.replace(at, 2, QLatin1Char('%'));
    return out;
}

// A file beside the .gltf as its URI, where "%" starts an escape.
QString uriOf(QString name) { return name.replace(QLatin1Char('%'), QLatin1String("%25")); }

// The hidden list beside a .gltf of the files an export is putting in place and those
// it replaces, kept until the old ones are gone: should the export be killed in between,
// the next one knows them for its own.
QString setListOf(const QString &path)
{
    return QFileInfo(path).absolutePath() + "/." + QFileInfo(path).fileName() + ".set";
}

// Whether a file is a glTF this program wrote: a .glb or .gltf whose asset names us.
// `companions` gets the files beside it that are ours: those it names (its buffers' and
// images' URIs), and those an export stopped halfway listed; `named` those it names.
bool earlierExport(const QString &path, std::vector<QString> *companions = nullptr,
                   std::vector<QString> *named = nullptr)
{
    // Only plain names beside the file: never a path that leads elsewhere.
    auto besides = [&](const QString &name, std::vector<QString> *list) {
        if (list && !name.isEmpty() && !name.contains('/') && !name.contains('\\') &&
            name != QLatin1String("..") && name != QLatin1String(".") &&
            !name.startsWith(QLatin1String("data:")))
            list->push_back(QFileInfo(path).absolutePath() + '/' + name);
    };
    const QFileInfo setList(setListOf(path));
    QFile list(setList.filePath());
    if (companions && setList.isFile() && !setList.isSymLink() && list.open(QIODevice::ReadOnly))
        for (const QByteArray &line : list.read(1024 * 1024).split('\n'))
            besides(QFile::decodeName(line), companions);

    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(64 * 1024);
    QByteArray json = head;
    if (head.startsWith("glTF")) {
        if (head.size() < 20)
            return false;
        quint32 length = 0;
        std::memcpy(&length, head.constData() + 12, 4);
        file.seek(20);
        json = file.read(std::min<qint64>(length, 64 * 1024 * 1024));
    } else {
        file.seek(0);
        json = file.read(64 * 1024 * 1024);
    }
    const QJsonObject document = QJsonDocument::fromJson(json).object();
    if (document["asset"].toObject()["generator"].toString() != QLatin1String("Quarlow"))
        return false;
    for (const char *kind : {"buffers", "images"})
        for (const QJsonValue &entry : document[QLatin1String(kind)].toArray()) {
            const QString uri = QUrl::fromPercentEncoding(entry.toObject()["uri"].toString().toUtf8());
            besides(uri, companions);
            besides(uri, named);
        }
    return true;
}

} // namespace

bool CGltfExport::outputsAllowed(const std::vector<QString> &outputs, std::string &error) const
{
    auto same = [](const QString &a, const QString &b) {
        const QFileInfo x(a), y(b);
        const QString cx = x.canonicalFilePath(), cy = y.canonicalFilePath();
        return !cx.isEmpty() && cx == cy;
    };
    std::vector<QString> ourCompanions;
    const bool targetOurs = earlierExport(outputs.front(), &ourCompanions);
    for (const QString &output : outputs) {
        const QFileInfo info(output);
        const std::string name = QFile::encodeName(output).toStdString();
        error = safewrite::refusalToWrite(name, inputs, dataFolders, "the export");
        if (!error.empty())
            return false;
        if (info.isSymLink() || (info.exists() && !info.isFile())) {
            error = "refused to write " + name + ": it is not a regular file";
            return false;
        }
        if (!info.exists())
            continue;
        // The file named may be replaced when an export wrote it or the user said so; a
        // file beside it only when the export there names it (a re-export's own).
        const bool main = &output == &outputs.front();
        const bool ours = main ? targetOurs
                               : std::any_of(ourCompanions.begin(), ourCompanions.end(),
                                             [&](const QString &c) { return same(c, output); });
        if (!ours && !(main && options.overwrite)) {
            error = "refused to write " + name +
                    (main ? ": it exists and no export wrote it (--force replaces it)"
                          : ": it exists beside the export and no export wrote it");
            return false;
        }
    }
    return true;
}

bool CGltfExport::write(const std::string &path, std::string &error)
{
    const QString target = QFile::decodeName(QByteArray::fromStdString(path));
    const bool binary = target.endsWith(QLatin1String(".glb"), Qt::CaseInsensitive);
    if (!binary && !target.endsWith(QLatin1String(".gltf"), Qt::CaseInsensitive)) {
        error = "the output must end in .glb or .gltf";
        return false;
    }
    if (cancelled()) {
        error = "the export was cancelled";
        return false;
    }
    if (geometry.joinTooLarge) {
        error = "the joined form (--merge) would hold more than " + std::to_string(JOINED_VERTEX_LIMIT) +
                " vertices: its placed models repeat too much geometry to be joined; export without joining";
        return false;
    }
    const QFileInfo info(target);
    // The files beside a .gltf take names its earlier export there does not use (two
    // sets of names in turn), so that until the new .gltf is renamed into place the old
    // one has everything it names, and from then on the new one does.
    std::vector<QString> earlierSet, earlierNamed;
    if (!binary)
        earlierExport(target, &earlierSet, &earlierNamed);
    QString stem = companionStem(info.completeBaseName());
    for (const QString &name : {stem + QStringLiteral(".bin"), stem + QStringLiteral("_0.png")})
        if (std::find(earlierNamed.begin(), earlierNamed.end(), info.absolutePath() + '/' + name) !=
            earlierNamed.end()) {
            stem += QStringLiteral("~2");
            break;
        }
    // The buffer is taken, not copied (it may hold hundreds of megabytes), and given
    // back as it was once the files are written.
    const std::size_t binSize = doc.bin.size();
    std::vector<std::uint8_t> body;
    body.swap(doc.bin);
    struct GiveBack {
        std::vector<std::uint8_t> &bin, &body;
        std::size_t size;
        ~GiveBack()
        {
            body.resize(size);
            bin.swap(body);
        }
    } giveBack{doc.bin, body, binSize};
    QJsonArray imageList;
    std::vector<std::pair<QString, const std::vector<std::uint8_t> *>> besides;
    for (int i = 0; i < doc.images.size(); ++i) {
        QJsonObject image = doc.images[i].toObject();
        if (binary) {
            pad(body);
            const std::size_t offset = body.size();
            body.insert(body.end(), geometry.pngs[static_cast<std::size_t>(i)].begin(),
                        geometry.pngs[static_cast<std::size_t>(i)].end());
            doc.bufferViews.append(QJsonObject{
                {"buffer", 0},
                {"byteOffset", static_cast<double>(offset)},
                {"byteLength", static_cast<double>(geometry.pngs[static_cast<std::size_t>(i)].size())}});
            image["bufferView"] = doc.bufferViews.size() - 1;
            image["mimeType"] = QStringLiteral("image/png");
        } else {
            const QString file = QStringLiteral("%1_%2.png").arg(stem).arg(i);
            image["uri"] = uriOf(file);
            besides.emplace_back(file, &geometry.pngs[static_cast<std::size_t>(i)]);
        }
        imageList.append(image);
    }
    QJsonArray nodeList;
    for (int i = 0; i < doc.nodes.size(); ++i) {
        QJsonObject node = doc.nodes[i].toObject();
        if (!doc.children[static_cast<std::size_t>(i)].isEmpty())
            node["children"] = doc.children[static_cast<std::size_t>(i)];
        nodeList.append(node);
    }
    pad(body);
    QJsonObject scene{{"name", "Quarlow export"}, {"nodes", doc.sceneRoots}};
    if (!doc.sceneExtras.isEmpty())
        scene["extras"] = doc.sceneExtras;
    QJsonObject document{{"asset", QJsonObject{{"version", "2.0"}, {"generator", "Quarlow"}}},
                         {"scene", 0},
                         {"scenes", QJsonArray{scene}}};
    // A list is written only when it holds something (glTF asks for none to be empty).
    auto list = [&document](const char *key, const QJsonArray &entries) {
        if (!entries.isEmpty())
            document[QLatin1String(key)] = entries;
    };
    list("nodes", nodeList);
    list("meshes", doc.meshes);
    list("accessors", doc.accessors);
    list("bufferViews", doc.bufferViews);
    if (!body.empty()) {
        QJsonObject buffer{{"byteLength", static_cast<double>(body.size())}};
        if (!binary)
            buffer["uri"] = uriOf(stem + QStringLiteral(".bin"));
        document["buffers"] = QJsonArray{buffer};
    }
    list("materials", doc.materials);
    list("animations", doc.animations);
    list("skins", doc.skins);
    if (!doc.textures.isEmpty()) {
        document["textures"] = doc.textures;
        document["samplers"] = QJsonArray{
            QJsonObject{{"magFilter", 9729}, {"minFilter", 9987}, {"wrapS", 10497}, {"wrapT", 10497}}};
        document["images"] = imageList;
    }
    if (!doc.lights.isEmpty()) {
        document["extensionsUsed"] = QJsonArray{"KHR_lights_punctual"};
        document["extensions"] = QJsonObject{{"KHR_lights_punctual", QJsonObject{{"lights", doc.lights}}}};
    }
    QByteArray json = QJsonDocument(document).toJson(QJsonDocument::Compact);

    // Nothing is written over a game file, through a link or into a device, or over a
    // file of the user's that no export wrote.
    std::vector<QString> outputs{target};
    if (!binary) {
        if (!body.empty())
            outputs.push_back(info.absolutePath() + "/" + stem + QStringLiteral(".bin"));
        for (const auto &beside : besides)
            outputs.push_back(info.absolutePath() + "/" + beside.first);
    }
    if (!outputsAllowed(outputs, error))
        return false;

    // Every file to a temporary name first; renamed into place only when all were
    // written, the .gltf last, so that no moment shows a .gltf beside files of another
    // export.
    std::string why;
    const int folder =
        safewrite::openFolder(QFile::encodeName(info.absolutePath()).toStdString(), false, why);
    if (folder < 0) {
        error = "cannot write " + path + ": " + why;
        return false;
    }
    std::vector<std::unique_ptr<safewrite::CPendingFile>> files;
    // Each file is finished (closed) before the next is opened: a .gltf may have
    // hundreds of PNGs beside it.
    const std::string where = QFile::encodeName(info.absolutePath()).toStdString() + "/";
    auto finishLast = [&]() {
        if (files.empty() || files.back()->finish(why))
            return true;
        error = "cannot write " + where + files.back()->name() + ": " + why;
        return false;
    };
    auto open = [&](const QString &name) -> safewrite::CPendingFile * {
        if (!finishLast())
            return nullptr;
        files.push_back(std::make_unique<safewrite::CPendingFile>());
        if (!files.back()->begin(folder, QFile::encodeName(name).toStdString(), why)) {
            error = "cannot write " + QFile::encodeName(info.absolutePath() + "/" + name).toStdString() +
                    ": " + why;
            return nullptr;
        }
        return files.back().get();
    };
    auto put = [&](safewrite::CPendingFile *file, const void *data, std::size_t size) {
        if (!file->write(data, size, why)) {
            error = "cannot write " + where + file->name() + ": " + why;
            return false;
        }
        return true;
    };
    bool ok = true;
    const QString targetName = info.fileName();
    if (binary) {
        while (json.size() % 4)
            json.append(' ');
        safewrite::CPendingFile *file = open(targetName);
        ok = file != nullptr;
        const std::uint32_t jsonLength = static_cast<std::uint32_t>(json.size());
        const std::uint32_t binLength = static_cast<std::uint32_t>(body.size());
        const std::uint32_t total = 12 + 8 + jsonLength + (binLength ? 8 + binLength : 0);
        const std::uint32_t header[5] = {0x46546C67u, 2u, total, jsonLength, 0x4E4F534Au};
        ok = ok && put(file, header, sizeof header) &&
             put(file, json.constData(), static_cast<std::size_t>(json.size()));
        if (ok && binLength) {
            const std::uint32_t chunk[2] = {binLength, 0x004E4942u};
            ok = put(file, chunk, sizeof chunk) && put(file, body.data(), body.size());
        }
    } else {
        // The .gltf first: the set is put in place with it last.
        safewrite::CPendingFile *file = open(targetName);
        ok = file && put(file, json.constData(), static_cast<std::size_t>(json.size()));
        if (ok && !body.empty()) {
            file = open(stem + QStringLiteral(".bin"));
            ok = file && put(file, body.data(), body.size());
        }
        for (const auto &beside : besides) {
            if (!ok)
                break;
            file = open(beside.first);
            ok = file && put(file, beside.second->data(), beside.second->size());
        }
    }
    ok = ok && finishLast();
    if (ok && cancelled()) {
        error = "the export was cancelled";
        ok = false;
    }
    std::vector<safewrite::CPendingFile *> set;
    for (auto &file : files)
        set.push_back(file.get());
    // A set beside a .gltf is listed before it goes in, with the set it replaces.
    const std::string setList = QFile::encodeName(QFileInfo(setListOf(target)).fileName()).toStdString();
    if (ok && set.size() > 1) {
        QByteArray names;
        for (const auto &file : files)
            names += QByteArray::fromStdString(file->name()) + '\n';
        for (const QString &old : earlierSet)
            names += QFile::encodeName(QFileInfo(old).fileName()) + '\n';
        if (!safewrite::writeWholeFile(where + setList, names.constData(),
                                       static_cast<std::size_t>(names.size()), why)) {
            error = "cannot write " + where + setList + ": " + why;
            ok = false;
        }
    }
    if (ok && !safewrite::installAll(set, why)) {
        error = "cannot write " + where + why;
        ok = false;
    }
    // The earlier set's files that the new one does not name go once it is in place,
    // then the list.
    for (const QString &old : ok ? earlierSet : std::vector<QString>()) {
        const std::string name = QFile::encodeName(QFileInfo(old).fileName()).toStdString();
        const bool kept =
            std::any_of(files.begin(), files.end(), [&](const auto &f) { return f->name() == name; });
        if (!kept && safewrite::whatIsInTheWay(folder, name).empty())
            ::unlinkat(folder, name.c_str(), 0);
    }
    // Kept when the set did not go in: it still names the files of ours an earlier,
    // stopped export left.
    if (ok && set.size() > 1 && safewrite::whatIsInTheWay(folder, setList).empty())
        ::unlinkat(folder, setList.c_str(), 0);
    files.clear(); // what was not put in place goes
    ::close(folder);
    return ok;
}

void CGltfExport::addMission(const CMission &mission, const std::function<void(int percent)> &progress,
                             const CSelection *only)
{
    for (const char *name : {"scene2.bin", "scene.4ds", "cache.bin"})
        inputs.push_back(shownPath(mission.folder + name));
    inputs.push_back(shownPath(mission.path));
    // The mission's own folder, and the game data folder it lies in.
    dataFolders.push_back(shownPath(mission.folder));
    const std::string game = CFilesystem::gameFolderOfMission(shownPath(mission.path));
    if (!game.empty())
        dataFolders.push_back(game);
    missionParts.add(mission, progress, only, cancel);
}
