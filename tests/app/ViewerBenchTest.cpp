#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The viewer measures itself on our sample: one JSON line on standard output and
// nothing else there, a mission walked at the stated size, every texture in, the load
// having taken the events posted during it.
TEST(ViewerBench, MeasuresTheViewerOnAMission)
{
    QTemporaryDir data;
    QProcess writer;
    writer.start(QStringLiteral(QUARLOW_MAKE_SAMPLE), {data.path()});
    ASSERT_TRUE(writer.waitForFinished(60000));
    ASSERT_EQ(writer.exitCode(), 0);

    // The viewer's settings beside it, as they were before the measurement.
    QFile settings(QFileInfo(QStringLiteral(QUARLOW_VIEWER)).absolutePath() + "/settings.ini");
    const QByteArray before = settings.open(QIODevice::ReadOnly) ? settings.readAll() : QByteArray();
    settings.close();

    QProcess viewer;
    viewer.start(QStringLiteral(QUARLOW_VIEWER), {"--bench-open", "--frames", "4", "--reopen", "2", "--data",
                                                  data.path(), data.path() + "/missions/sample/scene2.bin"});
    ASSERT_TRUE(viewer.waitForFinished(120000));
    EXPECT_EQ(viewer.exitCode(), 0) << viewer.readAllStandardError().toStdString();
    const QByteArray after = settings.open(QIODevice::ReadOnly) ? settings.readAll() : QByteArray();
    EXPECT_EQ(after, before) << "the measurement left settings.ini as it was (no recent mission added)";
    const QList<QByteArray> lines = viewer.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1);
    const QJsonObject figures = QJsonDocument::fromJson(lines.first()).object();
    for (const char *key : {"firstFrameSeconds", "texturesInSeconds", "inputLatencyMs", "frameMedianMs",
                            "peakRssMB", "closedRssMB", "closedHeapMB"})
        EXPECT_TRUE(figures.value(key).isDouble()) << key;
    EXPECT_EQ(figures.value("frames").toInt(), 4);
    EXPECT_EQ(figures.value("size").toString(), QStringLiteral("1280x720"));
    EXPECT_GT(figures.value("textures").toInt(), 10);
    EXPECT_GT(figures.value("firstFrameSeconds").toDouble(), 0.0);
    EXPECT_GE(figures.value("texturesInSeconds").toDouble(), 0.0);
    EXPECT_GT(figures.value("peakRssMB").toDouble(), figures.value("closedHeapMB").toDouble());
    // Opened and closed twice more: the memory after each close, and its growth a round.
    EXPECT_EQ(figures.value("closedRssMBByRound").toArray().size(), 3);
    EXPECT_EQ(figures.value("closedHeapMBByRound").toArray().size(), 3);
    EXPECT_TRUE(figures.value("growthPerRoundMB").isDouble());

    // A mission that cannot be opened ends the run with an error, not a hang.
    viewer.start(QStringLiteral(QUARLOW_VIEWER),
                 {"--bench-open", "--data", data.path(), data.path() + "/missions/none/scene2.bin"});
    ASSERT_TRUE(viewer.waitForFinished(60000));
    EXPECT_EQ(viewer.exitCode(), 1);
    EXPECT_TRUE(viewer.readAllStandardOutput().isEmpty());
}
