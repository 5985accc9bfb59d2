// The programs of a sanitizer build carry their own AddressSanitizer defaults, so that a run by
// hand ends as a run under scripts/test.sh does.
#include "TestMain.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

// The runtime's __tls_get_addr interception takes a dynamic TLS block that begins 16 bytes into
// a page for one with a header glibc no longer writes, reads the words in front of it as the
// block's range, and the leak check then crashes at the exit of a program that did nothing
// wrong. Redzones of 16 bytes put a large block exactly there on any machine; the options given
// are those of a test run and leave the interception alone, so only the program's own default
// keeps the leak check alive.
TEST(SanitizerDefaults, LeakCheckEndsCleanlyWithADynamicTlsBlockWhereTheRuntimeMisreadsIt)
{
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
        QStringLiteral("detect_leaks=1:abort_on_error=1:redzone=16:max_redzone=16"));
    helper.setProcessEnvironment(environment);
    helper.start(testenv::binFile(QStringLiteral("tls_block_helper")),
        { testenv::binFile(QStringLiteral("libtlsblock.so")) });
    ASSERT_TRUE(helper.waitForFinished(60000));
    const QString errors = QString::fromLocal8Bit(helper.readAllStandardError());
    EXPECT_EQ(helper.readAllStandardOutput().trimmed(), QByteArray("16"))
        << "the block no longer lands where the runtime misreads it";
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(helper.exitCode(), 0) << errors.toStdString();
}

} // namespace
