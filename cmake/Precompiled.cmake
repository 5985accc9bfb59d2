# Precompiled headers: the Qt and test headers that nearly every window and test includes are
# parsed once per build instead of once per source file. ccache keeps them (scripts/build.sh
# sets the sloppiness that precompiled headers need).
#
# A precompiled header is only taken by a compile with the same flags and the same Qt module
# macros (QT_NETWORK_LIB and the like change what <QTest> declares); a mismatch is an error
# under -Werror (-Winvalid-pch), so the test programs share one header built with every Qt
# module of the project.

set(KESTROVA_WIDGET_HEADERS
    <QApplication> <QByteArray> <QCheckBox> <QComboBox> <QDialog> <QDir> <QFile> <QFileInfo>
    <QGridLayout> <QHBoxLayout> <QLabel> <QLineEdit> <QList> <QLocale> <QMessageBox> <QObject>
    <QPainter> <QPointer> <QPushButton> <QString> <QStringList> <QTimer> <QVBoxLayout> <QWidget>
    <algorithm> <array> <functional> <memory> <vector>)

set(KESTROVA_TEST_HEADERS ${KESTROVA_WIDGET_HEADERS} <QSignalSpy> <QTemporaryDir> <QTest>
    <gtest/gtest.h>)

# clang writes the time of every header it read into a precompiled header, and ccache keeps no
# such header: each fresh build folder would build it anew, different, and miss the cache on
# every compile that takes it. Without the times the header is the same in every folder.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
endif()
