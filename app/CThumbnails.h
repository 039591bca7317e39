#pragma once

#include <QDir>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "engine/Platform.h"

#include <functional>
#include <memory>

class CHeadlessEngine;
struct CCatalogueEntry;

// Small pictures of models and textures for the data browser's lists, made when a row
// first shows: a model drawn by an engine of its own (its own hidden GL context,
// settings and registries, so the viewer's are never touched), a texture decoded and
// scaled. They are made on the GUI thread a few at a time, for at most about 8 ms per
// turn of the event loop, and kept on disk under $XDG_CACHE_HOME/quarlow/thumbnails,
// keyed by path, size and modification time; a model's picture also notes the textures
// it shows and is made again when one of them changes.
class CThumbnails : public QObject {
    Q_OBJECT
public:
    enum { SIZE = 64, BUDGET_MS = 8, CACHE_FILE_LIMIT = 256 * 1024 };
    explicit CThumbnails(QObject *parent = nullptr);
    ~CThumbnails() override;

    // The data folder the paths are under (loose files and archives).
    void setFolder(const QString &folder);
    // The picture for an entry, or a null icon while it is being made (`ready` follows).
    QIcon icon(const CCatalogueEntry &entry);
    // Pictures made so far (not read from the disk cache), for tests and measuring.
    int made = 0;
    QString cacheFolder() const;
    // Called after the thumbnails' GL work, so the viewer's context is current again.
    std::function<void()> afterGl;

signals:
    void ready(const QString &path);

private:
    void work();
    // `sources`: the files the picture was made from (a model and its textures).
    QIcon make(const QString &path, bool model, QStringList &sources);
    QString cacheKey(const CCatalogueEntry &entry) const;
    QImage readCached(const QString &key);
    void writeCached(const QString &key, QImage image, const QStringList &sources);
    // What the sources are now: their sizes and times of change.
    QString sourcesStamp(const QStringList &sources);

    QString folder;
    QString archivesStamp;
    platform::CGamePathResolver resolver;
    QHash<QString, QIcon> icons;
    struct Request {
        QString path, key;
        bool model = false;
    };
    QList<Request> queue;
    QHash<QString, bool> queued;
    QTimer timer;
    std::unique_ptr<CHeadlessEngine> engine;
    bool engineFailed = false;
    // The cache folder, kept open between writes (opening it lists it for stale
    // temporaries, which thousands of writes need not do again); -1 until first written.
    int cacheDescriptor = -1;
    int openCache();
};
