#pragma once

#include <QDir>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class CHeadlessEngine;
struct CCatalogueEntry;

// Small pictures of models and textures for the data browser's lists, made when a row
// first shows: a model drawn by an engine of its own (its own hidden GL context,
// settings and registries, so the viewer's are never touched), a texture decoded and
// scaled. They are made on the GUI thread a few at a time, for at most about 8 ms per
// turn of the event loop, and kept on disk under $XDG_CACHE_HOME/quarlow/thumbnails,
// keyed by path, size and modification time.
class CThumbnails : public QObject {
    Q_OBJECT
public:
    enum { SIZE = 64, BUDGET_MS = 8 };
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
    QIcon make(const QString &path, bool model);
    QString cacheKey(const CCatalogueEntry &entry) const;

    QString folder;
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
};
