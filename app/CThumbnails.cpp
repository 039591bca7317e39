#include "app/CThumbnails.h"

#include "app/core/CHeadlessEngine.h"
#include "app/core/Pictures.h"
#include "engine/CDataCatalogue.h"
#include "render/CImage.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QStandardPaths>

namespace {

// The picture centred on a square of the list's size, over a checkerboard where it is
// transparent.
QIcon framed(const QImage &picture)
{
    QImage square(CThumbnails::SIZE, CThumbnails::SIZE, QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    if (!picture.isNull()) {
        const QImage scaled = picture.scaled(CThumbnails::SIZE, CThumbnails::SIZE, Qt::KeepAspectRatio,
                                             Qt::SmoothTransformation);
        const QRect where((CThumbnails::SIZE - scaled.width()) / 2, (CThumbnails::SIZE - scaled.height()) / 2,
                          scaled.width(), scaled.height());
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
    painter.end();
    return QIcon(QPixmap::fromImage(square));
}

} // namespace

CThumbnails::CThumbnails(QObject *parent) : QObject(parent)
{
    timer.setSingleShot(true);
    timer.setInterval(0);
    connect(&timer, &QTimer::timeout, this, &CThumbnails::work);
}

CThumbnails::~CThumbnails() = default;

void CThumbnails::setFolder(const QString &dataFolder)
{
    folder = dataFolder;
    icons.clear();
    queue.clear();
    queued.clear();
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
    const QString text = QStringLiteral("%1\n%2\n%3\n%4")
                             .arg(folder, QString::fromStdString(entry.path))
                             .arg(entry.size)
                             .arg(QFileInfo(onDisk).lastModified().toMSecsSinceEpoch());
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QIcon CThumbnails::icon(const CCatalogueEntry &entry)
{
    const QString path = QString::fromStdString(entry.path);
    const auto known = icons.constFind(path);
    if (known != icons.constEnd())
        return *known;
    if (queued.contains(path))
        return QIcon();
    const QString key = cacheKey(entry);
    const QImage cached(cacheFolder() + "/" + key + ".png");
    if (!cached.isNull()) {
        const QIcon found(QPixmap::fromImage(cached));
        icons.insert(path, found);
        return found;
    }
    const QString lower = path.toLower();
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
        const Request request = queue.takeFirst();
        queued.remove(request.path);
        const QIcon picture = make(request.path, request.model);
        icons.insert(request.path, picture);
        QDir().mkpath(cacheFolder());
        picture.pixmap(SIZE, SIZE).save(cacheFolder() + "/" + request.key + ".png", "PNG");
        emit ready(request.path);
    } while (clock.elapsed() < BUDGET_MS);
    if (afterGl)
        afterGl();
    if (!queue.isEmpty())
        timer.start();
}

QIcon CThumbnails::make(const QString &path, bool model)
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
    QString native = folder + "/" + path;
    native.replace('/', '\\');
    const std::string file = QFile::encodeName(native).toStdString();
    if (!model) {
        CImage image;
        image.filesystem = &engine->filesystem;
        image.log = nullptr;
        return framed(image.load(file, OPEN_READ) == 0 ? pictureOf(image) : QImage());
    }
    C4dsModelInstance instance;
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
        picture = engine->render(instance, camera, SIZE * 2, SIZE * 2, nullptr, false);
    }
    engine->models.releaseInstance(instance);
    // Nothing is kept between pictures: every model and texture goes again.
    engine->models.releaseUnusedModels(std::vector<bool>());
    return framed(picture);
}
