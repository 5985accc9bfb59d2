// KestrovaII: program entry.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KestrovaII"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Zel KestrovaII Interface"));
    window.resize(800, 600);
    window.show();
    return QApplication::exec();
}
