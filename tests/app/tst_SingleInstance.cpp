// One copy of the program at a time: a second lock of the same name is refused while the first
// holds it, also from another process, and free again once the first is gone.
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QTest>

#include "system/SingleInstance.h"

class SingleInstanceTest : public QObject {
  Q_OBJECT

 private slots:
  void SecondCopyIsRefused() {
    QTemporaryDir folder;
    auto first = std::make_unique<SingleInstance>(QStringLiteral("RRRRRR"), folder.path());
    QVERIFY(first->IsFirst());
    QVERIFY(!SingleInstance(QStringLiteral("RRRRRR"), folder.path()).IsFirst());
    QVERIFY(SingleInstance(QStringLiteral("OTHER"), folder.path()).IsFirst());

    const pid_t child = fork();
    if (child == 0) _exit(SingleInstance(QStringLiteral("RRRRRR"), folder.path()).IsFirst() ? 1 : 0);
    int status = -1;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);  // refused in the other process

    first.reset();
    QVERIFY(SingleInstance(QStringLiteral("RRRRRR"), folder.path()).IsFirst());
  }
};

QTEST_MAIN(SingleInstanceTest)
#include "tst_SingleInstance.moc"
