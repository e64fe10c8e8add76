#pragma once
// A set-up over a file of two thrus, and a way to act while its thru is
// calculated from that file on the step worker: shared by the set-up tests
// and the tests of the tables that edit what a run reads.

#include "steptestsupport.h"

#include "measurement/vukalgorithmssetup.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace StepTest {

struct Rig
{
    Services services;
    Algorithms::ProcessInputParameters parameters;
    std::unique_ptr<VukAlgorithmsSetup> make(SyncedVnaDevice *device = nullptr)
    {
        return std::make_unique<VukAlgorithmsSetup>(device, &services.worker, &services.progress, &parameters);
    }
};

// A 4-port file of two 2x-thrus, on analyser ports 1-2 and 3-4, of points
// points up to 20 GHz: each pair's calculation takes long enough to act in.
inline QString writeTwoThrusFile(const QString &path, unsigned points)
{
    const auto f = SynthNet::harmonicGrid(20e9 / points, points);
    const auto thru = SynthNet::toS(SynthNet::twoXThru(AnalyserSim::fixtureNetwork(AnalyserSim::FixtureSpec(), f)));
    std::vector<std::vector<std::complex<double>>> matrices;
    for (size_t i = 0; i < f.size(); ++i) {
        std::vector<std::complex<double>> m(16);
        for (size_t a : {size_t{0}, size_t{2}}) {
            m[a * 4 + a] = thru.s11()[i];
            m[a * 4 + a + 1] = thru.s12()[i];
            m[(a + 1) * 4 + a] = thru.s21()[i];
            m[(a + 1) * 4 + a + 1] = thru.s22()[i];
        }
        matrices.push_back(std::move(m));
    }
    return MeasurementTest::writeTouchstone(path, f, matrices, 4);
}

// A set-up whose A and B sides have two ports each, on the two thrus of
// writeTwoThrusFile.
inline std::unique_ptr<VukAlgorithmsSetup> makeTwoPairSetup(Rig &rig)
{
    auto setup = rig.make();
    VNAFixtureConnection *left = setup->leftFixtureConn();
    VNAFixtureConnection *right = setup->rightFixtureConn();
    EXPECT_TRUE(setup->setPortsCount(left, 2));
    EXPECT_TRUE(setup->setPortsCount(right, 2));
    left->setAttachedVnaPort(0, 0);
    right->setAttachedVnaPort(0, 1);
    left->setAttachedVnaPort(1, 2);
    right->setAttachedVnaPort(1, 3);
    return setup;
}

// Measures the thru of setup from file and calls act once the run's
// progress has reached value, while the run goes on; waits (bounded) for
// the run's end. Answers whether act was called.
inline bool actDuringFileRun(Rig &rig, VukAlgorithmsSetup &setup, const QString &file, int value,
                             const std::function<void()> &act)
{
    auto *thru = qobject_cast<TransmissionStep *>(setup.steps().at(0).get());
    EXPECT_NE(thru, nullptr);
    if (!thru)
        return false;
    Recorder rec;
    rec.watch(thru, &Step::finished, "finished");
    // The rows of earlier runs stay in the list for a while: only the row
    // this run adds tells its progress.
    auto *rows = rig.services.progress.model();
    const auto watcherAt = [rows](int row) {
        return qobject_cast<ProgressWatcher *>(rows->index(row).data(details::Base::ValueRole).value<QObject *>());
    };
    std::vector<QPointer<ProgressWatcher>> earlier;
    for (int row = 0; row < rows->rowCount(); ++row)
        earlier.emplace_back(watcherAt(row));
    const auto isEarlier = [&earlier](ProgressWatcher *watcher) {
        return std::any_of(earlier.begin(), earlier.end(), [watcher](const auto &e) { return e == watcher; });
    };
    QTimer actor;
    QObject::connect(&actor, &QTimer::timeout, [&] {
        for (int row = 0; row < rows->rowCount(); ++row) {
            ProgressWatcher *watcher = watcherAt(row);
            if (!watcher || isEarlier(watcher) || watcher->progressValue() < value)
                continue;
            actor.stop();
            act();
            return;
        }
    });
    actor.start(1);
    thru->measureFromTouchstoneFile(file);
    QElapsedTimer waited;
    waited.start();
    while (rec.count("finished") == 0 && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(rec.count("finished"), 1) << "the run did not end within a minute";
    drain(rig.services.worker);
    TestSupport::flush();
    return !actor.isActive();
}

} // namespace StepTest
