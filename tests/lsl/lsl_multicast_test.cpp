// Discovery by multicast, the outlets' default: only inside a network namespace that the
// test makes itself (loopback up, multicast on, the multicast range routed to loopback),
// so nothing leaves this machine. Where no namespace can be made the case is skipped.
#include "lsltestsupport.h"
#include "testutil.h"

#include <lsl_cpp.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>

#include <memory>

namespace {

// Runs only in the re-executed copy inside the namespace: the helper's raw outlet must be found by
// name, deliver a pushed sample to an inlet, and pass the Python peer's multicast probe.
void insideNamespace()
{
    // The outlet in another process, publishing with the default (site) scope.
    std::unique_ptr<lsltest::LineProcess> helper(lsltest::startHelper());
    ASSERT_TRUE(helper->started());
    const QString name = lsltest::uniqueName("VeyraMcast");
    ASSERT_EQ(helper->command("raw " + name), "ok");

    std::vector<lsl::stream_info> found = lsl::resolve_stream("name", name.toStdString(), 1, lsltest::WorkTimeoutS);
    ASSERT_EQ(found.size(), 1u);
    lsl::stream_inlet inlet(found[0], 360, 0, false);
    inlet.open_stream(lsltest::WorkTimeoutS);
    // The helper answers with the consumer count after the push, so 1 confirms that the feed
    // opened above is in place.
    EXPECT_EQ(helper->command("raw-push 4 5"), "ok 1");
    std::vector<float> sample;
    EXPECT_GT(inlet.pull_sample(sample, lsltest::WorkTimeoutS), 0.0);
    EXPECT_EQ(sample, (std::vector<float>{4.0f, 5.0f}));

    lsltest::LineProcess peer("/usr/bin/python3", {lsltest::pythonPeerPath(), "probe", name, "0", "--multicast"});
    QJsonObject first = QJsonDocument::fromJson(peer.readLine().toUtf8()).object();
    ASSERT_TRUE(first.contains("checks")) << QJsonDocument(first).toJson().toStdString();
    EXPECT_TRUE(first["checks"].toObject()["patterns_ok"].toBool());
}

} // namespace

TEST(LslMulticast, OutletsAreFoundByMulticastInsideAPrivateNetworkNamespace)
{
    // The environment variable marks the copy started below; the outer run never calls
    // insideNamespace.
    if (qEnvironmentVariableIsSet("VEYRA_LSL_NETNS")) {
        insideNamespace();
        return;
    }
    // The config keeps the outlets on IPv4 and sets the resolve scope to site; LSLAPICFG passes it
    // to the copy.
    const QString cfg = QStringLiteral(VEYRA_TEST_BINARY_DIR "/lsl_api_site.cfg");
    QFile file(cfg);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[ports]\nIPv6 = disable\n[multicast]\nResolveScope = site\n");
    file.close();

    const QString setUp = QStringLiteral(
        "ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo");
    // A trial run of the same set-up decides whether to skip or to run.
    QProcess probe;
    probe.start("unshare", {"-n", "sh", "-c", setUp});
    if (!probe.waitForFinished(testutil::WorkTimeoutMs) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "no private network namespace with multicast on loopback can be made here (unshare -n "
                        "and ip): the multicast discovery case is skipped; the other cases use unicast to 127.0.0.1";

    QProcess inner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VEYRA_LSL_NETNS", "1");
    env.insert("LSLAPICFG", cfg);
    inner.setProcessEnvironment(env);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    // sh receives the binary's path as $0, so after the set-up the shell replaces itself with this
    // test binary, filtered to this suite and running inside the new namespace.
    const QString script = setUp + QStringLiteral(" && exec \"$0\" --gtest_filter=LslMulticast.*");
    inner.start("unshare", {"-n", "sh", "-c", script, QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(inner.waitForFinished(testutil::WorkTimeoutMs));
    const QString output = QString::fromUtf8(inner.readAll());
    EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
    // The copy's exit code and its gtest summary must both show that the one test passed; the
    // merged output is printed on failure.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}
