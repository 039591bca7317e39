#include "app/CMainWin.h"

#include "app/COrvikEngineWidget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {
template <class Layout> Layout *bareLayout(QWidget *owner, const char *name)
{
    Layout *layout = new Layout(owner);
    layout->setObjectName(QLatin1String(name));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

QFrame *namedFrame(QWidget *parent, const char *name)
{
    QFrame *frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    return frame;
}
} // namespace

CMainWin::CMainWin(QWidget *parent) : QMainWindow(parent)
{
    buildForm();
    taskbarProgress.init(this);
    QTimer::singleShot(100, this, &CMainWin::initEngine);
}

CMainWin::~CMainWin() = default;

void CMainWin::buildForm()
{
    setObjectName(QStringLiteral("CMainWin"));
    setWindowTitle(QStringLiteral("Quarlow"));
    resize(1200, 600);

    wgCentral = new QWidget(this);
    wgCentral->setObjectName(QStringLiteral("wgCentral"));
    hlCentral = bareLayout<QHBoxLayout>(wgCentral, "hlCentral");

    frCenter = namedFrame(wgCentral, "frCenter");
    vlCenter = bareLayout<QVBoxLayout>(frCenter, "vlCenter");
    hlCentral->addWidget(frCenter);

    frRenderer = namedFrame(frCenter, "frRenderer");
    vlRenderer = bareLayout<QVBoxLayout>(frRenderer, "vlRenderer");
    frRendererTabs = namedFrame(frRenderer, "frRendererTabs");
    frRendererTabs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    hlRendererTabs = bareLayout<QHBoxLayout>(frRendererTabs, "hlRendererTabs");
    vlRenderer->addWidget(frRendererTabs);
    vlCenter->addWidget(frRenderer);

    frConsole = namedFrame(frCenter, "frConsole");
    frConsole->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    frConsole->setMaximumHeight(100);
    vlConsole = bareLayout<QVBoxLayout>(frConsole, "vlConsole");
    teConsole = new QTextEdit(frConsole);
    teConsole->setObjectName(QStringLiteral("teConsole"));
    teConsole->setReadOnly(true);
    teConsole->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    teConsole->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Until the theme exists, the console is dark so the light log colours read well.
    teConsole->setStyleSheet(QStringLiteral("QTextEdit { background: #202020; color: #d0d0d0; }"));
    vlConsole->addWidget(teConsole);
    pbConsole = new QProgressBar(frConsole);
    pbConsole->setObjectName(QStringLiteral("pbConsole"));
    pbConsole->setMaximumHeight(16);
    pbConsole->setValue(0);
    pbConsole->setTextVisible(false);
    vlConsole->addWidget(pbConsole);
    vlCenter->addWidget(frConsole);

    setCentralWidget(wgCentral);
}

void CMainWin::initEngine()
{
    missionsTabBar = new QTabBar(frRendererTabs);
    missionsTabBar->setObjectName(QStringLiteral("tbMissions"));
    hlRendererTabs->addWidget(missionsTabBar);
    hlRendererTabs->addStretch();

    engine = new COrvikEngineWidget(frRenderer, teConsole, 0, pbConsole, &taskbarProgress, this);
    engine->setObjectName(QStringLiteral("oeRenderer"));
    engine->initializeHidden();
    crashInformation = &engine->renderer.context;
    vlRenderer->addWidget(engine, 1);
}
