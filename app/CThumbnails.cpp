#include "app/CThumbnails.h"
#include "engine/FileNames.h"

#include "app/QtPicture.h"
#include "app/core/CHeadlessEngine.h"
#include "engine/CDataCatalogue.h"
#include "engine/SafeWrite.h"
#include "render/CImage.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The picture centred on a square of the list's size, over a checkerboard where it is
// transparent.
QIcon framed(const QImage &picture)
{
    QImage square(CThumbnails::SIZE, CThumbnails::SIZE, QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    if (!picture.isNull()) {
        // Keeps the proportions and also enlarges small pictures. For a SIZE of 64, a 256 x 128
        // picture becomes 64 x 32 and starts at y = 16.
        const QImage scaled = picture.scaled(CThumbnails::SIZE, CThumbnails::SIZE, Qt::KeepAspectRatio,
                                             Qt::SmoothTransformation);
        const QRect where((CThumbnails::SIZE - scaled.width()) / 2, (CThumbnails::SIZE - scaled.height()) / 2,
                          scaled.width(), scaled.height());
        // Squares of 8 pixels counted from the picture's corner: (8, 0) is dark, (8, 8) light
        // again. The intersection cuts the last ones at the picture's edge, so the margins stay
        // transparent.
        for (int y = 0; y < where.height(); y += 8)
            for (int x = 0; x < where.width(); x += 8)
                painter.fillRect(QRect(where.x() + x, where.y() + y, 8, 8).intersected(where),
                                 ((x + y) / 8) % 2 ? QColor(150, 150, 150) : QColor(200, 200, 200));
        painter.drawImage(where, scaled);
    } else {
        // Could not be read: a crossed box, so the row is not tried again and again.
        painter.setPen(QPen(QColor(220, 70, 70), 3));
        painter.drawRect(8, 8, CThumbnails::SIZE - 16, CThumbnails::SIZE - 16);
        painter.drawLine(8, 8, CThumbnails::SIZE - 8, CThumbnails::SIZE - 8);
        painter.drawLine(CThumbnails::SIZE - 8, 8, 8, CThumbnails::SIZE - 8);
    }
    // Painting has to be finished before the image is read for the pixmap.
    painter.end();
    return QIcon(QPixmap::fromImage(square));
}

} // namespace

CThumbnails::CThumbnails(QObject *parent) : QObject(parent)
{
    // Each start gives one call of work from the event loop, so requests made in one pass of the
    // list are gathered first.
    timer.setSingleShot(true);
    timer.setInterval(0);
    connect(&timer, &QTimer::timeout, this, &CThumbnails::work);
}

CThumbnails::~CThumbnails()
{
    if (cacheDescriptor >= 0)
        ::close(cacheDescriptor);
}

int CThumbnails::openCache()
{
    // Opened again when the folder at the cache's path is no longer the one held (it was
    // removed or replaced meanwhile).
    const std::string path = QFile::encodeName(cacheFolder()).toStdString();
    struct stat there, held;
    if (cacheDescriptor >= 0 && ::stat(path.c_str(), &there) == 0 && ::fstat(cacheDescriptor, &held) == 0 &&
        there.st_dev == held.st_dev && there.st_ino == held.st_ino)
        return cacheDescriptor;
    if (cacheDescriptor >= 0)
        ::close(cacheDescriptor);
    QDir().mkpath(cacheFolder());
    std::string why;
    cacheDescriptor = safewrite::openFolder(path, false, why);
    return cacheDescriptor;
}

void CThumbnails::setFolder(const QString &dataFolder)
{
    folder = dataFolder;
    resolver.clear();
    QStringList archives;
    // Sorted by name, so unchanged archives give the same stamp each time. A change in an
    // archive's name, size or time changes it.
    for (const QFileInfo &archive : QDir(folder).entryInfoList(
             {QStringLiteral("*.dta"), QStringLiteral("*.DTA")}, QDir::Files, QDir::Name))
        archives << QStringLiteral("%1 %2 %3")
                        .arg(archive.fileName())
                        .arg(archive.size())
                        .arg(archive.lastModified().toMSecsSinceEpoch());
    archivesStamp = archives.join(';');
    // Icons and requests are known by their path inside the folder, and the same path in another
    // folder is another file.
    icons.clear();
    queue.clear();
    queued.clear();
    // An engine that already runs is pointed at the new folder instead of being started again. Its
    // context must be current before the renderer reloads its settings.
    if (engine) {
        engine->makeCurrent();
        engine->settings.setValue("Filesystem", "Path", QFile::encodeName(folder).toStdString());
        engine->renderer.loadSettings();
        if (afterGl)
            afterGl();
    }
}

QString CThumbnails::cacheFolder() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/quarlow/thumbnails");
}

QString CThumbnails::cacheKey(const CCatalogueEntry &entry) const
{
    // An archived file changes only with its archive.
    const QString onDisk = entry.source == "loose" ? folder + "/" + QString::fromStdString(entry.path)
                                                   : folder + "/" + QString::fromStdString(entry.source);
    // Size and time are part of the key, so a changed file gets a new key and its old picture is
    // no longer found.
    const QString text = QStringLiteral("%1\n%2\n%3\n%4")
                             .arg(folder, QString::fromStdString(entry.path))
                             .arg(entry.size)
                             .arg(QFileInfo(onDisk).lastModified().toMSecsSinceEpoch());
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString CThumbnails::sourcesStamp(const QStringList &sources)
{
    // A file's size and time of change; an archived one changes with the archives.
    QStringList parts;
    for (const QString &source : sources) {
        const std::string resolved = resolver.resolve(QFile::encodeName(source).toStdString());
        struct stat facts;
        // A source that is not a regular file on disk counts as archived. A loose file that later
        // takes its place therefore changes the stamp too.
        if (::stat(resolved.c_str(), &facts) == 0 && S_ISREG(facts.st_mode))
            parts << QStringLiteral("%1 %2.%3")
                         .arg(facts.st_size)
                         .arg(facts.st_mtim.tv_sec)
                         .arg(facts.st_mtim.tv_nsec);
        else
            parts << QStringLiteral("archives ") + archivesStamp;
    }
    return QString::fromLatin1(
        QCryptographicHash::hash(parts.join('\n').toUtf8(), QCryptographicHash::Sha1).toHex());
}

QImage CThumbnails::readCached(const QString &key)
{
    // The cache is the user's folder, but anything may have been put there: only a
    // regular file of a thumbnail's size is read, without blocking and without following
    // a link, and only a picture of the size written here is decoded.
    const QByteArray name = QFile::encodeName(cacheFolder() + "/" + key + ".png");
    const int descriptor =
        ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return QImage();
    struct stat facts;
    QByteArray bytes;
    // Asked of the open descriptor, so the facts belong to the very file that is read, and the
    // size is checked before memory is reserved for it.
    if (::fstat(descriptor, &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_size <= CACHE_FILE_LIMIT) {
        bytes.resize(static_cast<int>(facts.st_size));
        const ssize_t got = ::read(descriptor, bytes.data(), static_cast<std::size_t>(bytes.size()));
        // A failed read leaves no bytes and ends in a null image below; a short one keeps only
        // what arrived.
        bytes.resize(got < 0 ? 0 : static_cast<int>(got));
    }
    ::close(descriptor);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "PNG");
    // The size comes from the PNG header, so a picture of other dimensions is turned away before
    // its pixels are decoded.
    if (bytes.isEmpty() || reader.size() != QSize(SIZE, SIZE))
        return QImage();
    QImage image = reader.read();
    if (image.isNull())
        return image;
    // A model's picture shows its textures: it is made again when one has changed.
    const QString sources = image.text(QStringLiteral("quarlow-sources"));
    // Pictures without recorded sources, such as those of textures, rely on the key alone.
    if (!sources.isEmpty() &&
        sourcesStamp(sources.split('\n', Qt::SkipEmptyParts)) != image.text(QStringLiteral("quarlow-stamp")))
        return QImage();
    return image;
}

void CThumbnails::writeCached(const QString &key, QImage image, const QStringList &sources)
{
    if (!sources.isEmpty()) {
        image.setText(QStringLiteral("quarlow-sources"), sources.join('\n'));
        image.setText(QStringLiteral("quarlow-stamp"), sourcesStamp(sources));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return;
    // Through a temporary name and a rename: a link or anything else planted at the
    // entry's name is replaced, never written through.
    std::string why;
    const int into = openCache();
    if (into < 0)
        return;
    {
        safewrite::CPendingFile file;
        const std::string name = QFile::encodeName(key + ".png").toStdString();
        if (safewrite::whatIsInTheWay(into, name) == "it is a symbolic link" ||
            safewrite::whatIsInTheWay(into, name) == "it is not a regular file")
            ::unlinkat(into, name.c_str(), 0);
        if (file.begin(into, name, why) &&
            file.write(bytes.constData(), static_cast<std::size_t>(bytes.size()), why) && file.finish(why))
            file.install(why);
    }
}

QIcon CThumbnails::icon(const CCatalogueEntry &entry)
{
    const QString path = QString::fromStdString(entry.path);
    const auto known = icons.constFind(path);
    if (known != icons.constEnd())
        return *known;
    // Already waiting: a repaint of the list must not queue the same picture twice.
    if (queued.contains(path))
        return QIcon();
    const QString key = cacheKey(entry);
    const QImage cached = readCached(key);
    if (!cached.isNull()) {
        const QIcon found(QPixmap::fromImage(cached));
        icons.insert(path, found);
        return found;
    }
    const QString lower = path.toLower();
    // The ending alone, in any case, decides whether the file is drawn as a model or read as a
    // texture.
    queue.append(Request{path, key, lower.endsWith(QLatin1String(".4ds"))});
    queued.insert(path, true);
    timer.start();
    return QIcon();
}

void CThumbnails::work()
{
    QElapsedTimer clock;
    clock.start();
    // At least one per turn, then as many as the budget allows.
    do {
        if (queue.isEmpty())
            break;
        // Taken out as a copy, so a receiver of ready may change the queue without harm to this
        // request.
        const Request request = queue.takeFirst();
        queued.remove(request.path);
        QStringList sources;
        const QIcon picture = make(request.path, request.model, sources);
        // Stored before ready is sent, so a receiver that calls icon again gets the picture from
        // memory.
        icons.insert(request.path, picture);
        writeCached(request.key, picture.pixmap(SIZE, SIZE).toImage(), sources);
        emit ready(request.path);
    } while (clock.elapsed() < BUDGET_MS);
    if (afterGl)
        afterGl();
    // Going back to the event loop between turns lets input and painting through while the queue
    // is long.
    if (!queue.isEmpty())
        timer.start();
}

QIcon CThumbnails::make(const QString &path, bool model, QStringList &sources)
{
    ++made;
    if (!engine && !engineFailed) {
        engine = std::make_unique<CHeadlessEngine>();
        engine->log.mirrorToStderr = false; // its lines are the viewer's own, said once already
        if (!engine->start(QFile::encodeName(folder).toStdString())) {
            engine.reset();
            engineFailed = true;
        }
    }
    if (!engine)
        return framed(QImage());
    engine->makeCurrent(); // the viewer's context was current meanwhile
    const QString native = inGameForm(folder + "/" + path);
    const std::string file = QFile::encodeName(native).toStdString();
    if (!model) {
        CImage image;
        image.filesystem = &engine->filesystem;
        image.log = nullptr;
        return framed(image.load(file, OPEN_READ) == 0 ? qImageOf(pictureOf(image)) : QImage());
    }
    C4dsModelInstance instance;
    std::vector<std::string> opened;
    engine->filesystem.openedPaths = &opened;
    const int result = engine->loadModel(file, instance);
    QImage picture;
    if (result == MODEL_OK) {
        engine->loadAllTextures();
        for (C4dsMeshInstance &mesh : instance.meshes)
            for (C4dsLodInstance &lod : mesh.lods)
                std::fill(lod.ambientLight, lod.ambientLight + 3, 1.0f);
        CCamera camera;
        CHeadlessEngine::frame(camera, instance.bounds);
        // Drawn larger and scaled down: smoother edges than 64 pixels give.
        picture = qImageOf(engine->render(instance, camera, SIZE * 2, SIZE * 2, nullptr, false));
    }
    engine->filesystem.openedPaths = nullptr;
    // The files the picture shows: the model and its textures.
    for (const std::string &opened_ : opened) {
        const QString source = QFile::decodeName(QByteArray::fromStdString(opened_));
        if (!sources.contains(source))
            sources << source;
    }
    engine->models.releaseInstance(instance);
    // Nothing is kept between pictures: every model and texture goes again.
    engine->models.releaseUnusedModels(std::vector<bool>());
    return framed(picture);
}
