// Alerts on their way: to a webhook receiver this test starts on 127.0.0.1 and to a fake
// sendmail on the PATH; one message per start and per clear, a receiver that fails three times
// gets it on the fourth, and one that is down loses no more than the bound, named in the log.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "service/alert_outbox.h"
#include "tests/service/webhook_receiver.h"

namespace panel {
namespace {

constexpr int kPatienceMs = 20000;

AlertMessage message(const char* projector, bool raised) {
    return AlertMessage{QString::fromUtf8(projector), QStringLiteral("lamp-fault"),
                        QStringLiteral("lamp fault: the projector reports 'x'"), raised,
                        QDateTime::fromSecsSinceEpoch(1780000000, Qt::UTC)};
}

class AlertOutboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A sendmail that files what it is given, first on the PATH.
        const QString script = dir_.filePath(QStringLiteral("sendmail"));
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n{ echo \"ARGS $*\"; cat; echo '--END--'; } >> \"$0.out\"\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        path_ = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir_.path()) + ':' + path_);
        delivery_.retryFirst = std::chrono::milliseconds(20);
        delivery_.retryMost = std::chrono::milliseconds(80);
        delivery_.patience = std::chrono::seconds(5);
        outbox_.tell = [this](const QString& text) { told_.push_back(text); };
        outbox_.journal = [this](int priority, const QString& text) {
            journal_.push_back(QStringLiteral("<%1>%2").arg(priority).arg(text));
        };
    }
    void TearDown() override { qputenv("PATH", path_); }

    QByteArray mailbox() {
        QFile file(dir_.filePath(QStringLiteral("sendmail.out")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
    QByteArray path_;
    AlertDelivery delivery_;
    AlertOutbox outbox_;
    std::vector<QString> told_;
    std::vector<QString> journal_;
};

TEST_F(AlertOutboxTest, OneMessagePerStartAndPerClearToEveryDestination) {
    test::WebhookReceiver receiver;
    delivery_.webhooks = {QUrl(QString::fromLatin1(receiver.url()))};
    delivery_.mailTo = {QStringLiteral("ops@example.org")};
    outbox_.setDelivery(delivery_);
    outbox_.post(message("講堂\r\nBcc: x@evil", true));
    outbox_.post(message("講堂\r\nBcc: x@evil", false));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return receiver.posts().size() == 2 && mailbox().count("--END--") == 2; },
        kPatienceMs));
    QTest::qWait(100);
    ASSERT_EQ(receiver.posts().size(), 2U);
    struct Expect {
        const char* state;
        const char* priority;
        const char* tags;
    };
    const Expect expected[]{{"raised", "high", "warning"},
                            {"cleared", "default", "white_check_mark"}};
    for (std::size_t i = 0; i < 2; ++i) {
        const test::ReceivedPost& post = receiver.posts()[i];
        const QJsonObject body = QJsonDocument::fromJson(post.body).object();
        EXPECT_EQ(body.value("state").toString().toStdString(), expected[i].state);
        EXPECT_EQ(body.value("alert").toString(), QStringLiteral("lamp-fault"));
        EXPECT_EQ(body.value("projector").toString(), QStringLiteral("講堂\r\nBcc: x@evil"));
        EXPECT_EQ(post.headers.value("priority").toStdString(), expected[i].priority);
        EXPECT_EQ(post.headers.value("tags").toStdString(), expected[i].tags);
        // Encoded, so that neither the name's characters nor its line break reach the header.
        EXPECT_TRUE(post.headers.value("title").startsWith("=?UTF-8?B?"));
        EXPECT_FALSE(post.headers.contains("bcc"));
    }
    const QByteArray mail = mailbox();
    EXPECT_EQ(mail.count("ARGS -t -oi\n"), 2);
    EXPECT_EQ(mail.count("To: ops@example.org\n"), 2);
    EXPECT_EQ(mail.count("Subject: =?UTF-8?B?"), 2);
    EXPECT_FALSE(mail.contains("\nBcc:"));
    ASSERT_EQ(journal_.size(), 2U);
    EXPECT_TRUE(journal_[0].startsWith(QLatin1String("<4>alert raised: ")));
    EXPECT_TRUE(journal_[1].startsWith(QLatin1String("<5>alert cleared: ")));
    EXPECT_EQ(outbox_.waiting(), 0U);
}

TEST_F(AlertOutboxTest, AReceiverThatFailsThreeTimesGetsItOnTheFourthTry) {
    test::WebhookReceiver receiver({500, 500, 500});
    delivery_.webhooks = {QUrl(QString::fromLatin1(receiver.url()))};
    outbox_.setDelivery(delivery_);
    outbox_.post(message("Hall A", true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.accepted().size() == 1; }, kPatienceMs));
    EXPECT_EQ(receiver.posts().size(), 4U);
    for (const test::ReceivedPost& post : receiver.posts())
        EXPECT_EQ(post.body, receiver.posts().back().body);
    // The pauses grow: 20, 40, 80 ms at least between the tries.
    EXPECT_GE(receiver.posts()[3].atMs - receiver.posts()[2].atMs, 70);
    EXPECT_TRUE(QTest::qWaitFor([&] { return outbox_.waiting() == 0; }, kPatienceMs));
    ASSERT_EQ(told_.size(), 1U);  // the first failure is told, not each
    EXPECT_TRUE(told_[0].contains(QLatin1String("HTTP 500")));
}

TEST_F(AlertOutboxTest, AReceiverDownThroughoutLosesNoMoreThanTheBoundAndTheLogNamesIt) {
    quint16 closed = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closed = probe.serverPort();
    }
    delivery_.webhooks = {QUrl(QStringLiteral("http://user:secret@127.0.0.1:%1/t").arg(closed))};
    delivery_.queueLimit = 3;
    outbox_.setDelivery(delivery_);
    const char* names[]{"P1", "P2", "P3", "P4", "P5"};
    for (const char* name : names) outbox_.post(message(name, true));
    QTest::qWait(300);
    EXPECT_EQ(outbox_.waiting(), 3U);
    std::vector<QString> dropped;
    for (const QString& line : told_)
        if (line.contains(QLatin1String("dropped"))) dropped.push_back(line);
    ASSERT_EQ(dropped.size(), 2U);
    // The first stays on its way; the oldest behind it go.
    EXPECT_TRUE(dropped[0].contains(QLatin1String("\"P2: lamp fault\"")))
        << dropped[0].toStdString();
    EXPECT_TRUE(dropped[1].contains(QLatin1String("\"P3: lamp fault\"")))
        << dropped[1].toStdString();
    for (const QString& line : told_) EXPECT_FALSE(line.contains(QLatin1String("secret")));
    // Taken out of the configuration, what it still held is dropped, and that is told too.
    delivery_.webhooks.clear();
    outbox_.setDelivery(delivery_);
    EXPECT_EQ(outbox_.waiting(), 0U);
    EXPECT_TRUE(told_.back().contains(QLatin1String("3 waiting alerts dropped")))
        << told_.back().toStdString();
}

}  // namespace
}  // namespace panel
