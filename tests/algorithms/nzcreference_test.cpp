// The NZC 2x-thru reference the time-gating benchmark is timed against
// (bench/nzc_reference.py): on synthetic thrus of known fixtures its models
// must be the fixtures, and agree with the time-gated models, or the speed
// comparison would be against a method that does not work.

#include "algorithms/processfactory.h"

#include "synthnet/accuracy.h"
#include "synthnet/synthnet.h"
#include "tests/support/systempython.h"
#include "transmissiontestsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace Algorithms;
using TransmissionTest::deviation;

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

struct ScriptRun
{
    bool finished = false; // ran to its end within the wait
    int exitCode = -1;
    QString output;
    QString errors;
};

// Runs the interpreter with arguments, waiting at most a minute.
ScriptRun runPython(const QStringList &arguments)
{
    ScriptRun run;
    QProcess process;
    process.setProcessEnvironment(systemPythonEnvironment());
    process.start(kPython, arguments);
    if (!process.waitForStarted(10000))
        return run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.finished = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Why the reference cannot run here, or empty.
QString missingInterpreter()
{
    if (!QFileInfo(kPython).isExecutable())
        return QStringLiteral("no ") + kPython;
    const ScriptRun probe = runPython({QStringLiteral("-c"), QStringLiteral("import numpy")});
    if (!probe.finished || probe.exitCode != 0)
        return kPython + QStringLiteral(" has no numpy: ") + probe.errors.trimmed();
    return {};
}

bool writeS2p(const QString &path, const SParametersTwoPort &s)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out.setRealNumberPrecision(17);
    out << "# Hz S RI R 50\n";
    const ComplexVector *columns[4] = {&s.s11(), &s.s21(), &s.s12(), &s.s22()};
    for (size_t i = 0; i < s.frequency().size(); ++i) {
        out << s.frequency()[i];
        for (const ComplexVector *c : columns)
            out << ' ' << (*c)[i].real() << ' ' << (*c)[i].imag();
        out << '\n';
    }
    out.flush();
    return file.error() == QFile::NoError;
}

// The script's RI files, one point a line.
SParametersTwoPort readS2p(const QString &path)
{
    SParametersTwoPort s;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return s;
    ComplexVector *columns[4] = {&s.s11(), &s.s21(), &s.s12(), &s.s22()};
    while (!file.atEnd()) {
        const QStringList words = QString::fromLatin1(file.readLine()).simplified().split(' ');
        if (words.size() != 9 || words.front().startsWith('#'))
            continue;
        s.frequency().push_back(words[0].toDouble());
        for (int k = 0; k < 4; ++k)
            columns[k]->emplace_back(words[1 + 2 * k].toDouble(), words[2 + 2 * k].toDouble());
    }
    return s;
}

struct NzcModels
{
    QString failure; // empty when the script gave both models
    SParametersTwoPort left, right;
};

NzcModels runReference(const QTemporaryDir &dir, const SParametersTwoPort &thru)
{
    NzcModels models;
    const QString thruPath = dir.filePath(QStringLiteral("thru.s2p"));
    const QString prefix = dir.filePath(QStringLiteral("nzc"));
    if (!writeS2p(thruPath, thru)) {
        models.failure = QStringLiteral("cannot write ") + thruPath;
        return models;
    }
    const ScriptRun run = runPython({QStringLiteral(VUK_NZC_REFERENCE), thruPath, QStringLiteral("--repeat"),
                                     QStringLiteral("1"), QStringLiteral("--write-models"), prefix});
    if (!run.finished || run.exitCode != 0 || !run.output.startsWith(QStringLiteral("min_ms "))) {
        models.failure = QStringLiteral("the reference failed (exit %1): %2").arg(run.exitCode).arg(run.errors);
        return models;
    }
    models.left = readS2p(prefix + QStringLiteral("_left.s2p"));
    models.right = readS2p(prefix + QStringLiteral("_right.s2p"));
    if (models.left.frequency() != thru.frequency() || models.right.frequency() != thru.frequency())
        models.failure = QStringLiteral("the models are not on the thru's grid");
    return models;
}

struct FixtureCase
{
    const char *name;
    SynthNet::Network (*fixture)(const RealVector &f);
    double lineZ0; // the fixture's line, where its DUT side is referred to
};

// The benchmark's fixture: a shunt C at the analyser before a 60 ohm line.
SynthNet::Network shunt60Fixture(const RealVector &f)
{
    return SynthNet::cascade(SynthNet::shuntGC(f, 0.0, 0.05e-12), SynthNet::line(f, {60.0, 200e-12, 0.3}));
}

void PrintTo(const FixtureCase &c, std::ostream *out)
{
    *out << c.name;
}

const FixtureCase kCases[] = {
    {"Shunt60", shunt60Fixture, 60.0},
    {"Pad50", SynthNet::padFixture, 50.0},
};

// The benchmark's grid: 2001 points up to 20 GHz.
const RealVector kGrid = SynthNet::harmonicGrid(10e6, 2001);

// Skips, naming why, where the reference cannot run.
class NzcScript : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString missing = missingInterpreter();
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ASSERT_TRUE(dir.isValid());
    }

    QTemporaryDir dir;
};

class NzcReference : public NzcScript, public ::testing::WithParamInterface<FixtureCase>
{};

} // namespace

TEST_P(NzcReference, ModelsAreTheFixturesAndAgreeWithTimeGating)
{
    const FixtureCase &c = GetParam();
    const SynthNet::Network fixture = c.fixture(kGrid);
    const SParametersTwoPort thru = SynthNet::toS(SynthNet::twoXThru(fixture));
    const NzcModels nzc = runReference(dir, thru);
    ASSERT_TRUE(nzc.failure.isEmpty()) << nzc.failure.toStdString();

    // The right model is the left one de-embedded from the thru: their
    // cascade gives the thru back (this also pins the files' port order).
    EXPECT_LE(deviation(SynthNet::cascadeS(nzc.left, nzc.right), thru).max(), 1e-9);

    // Both halves against the truth, their DUT side referred to the line,
    // up to 0.8 fmax. Cutting the reflection at the midpoint drops the band
    // limit's ringing of the reflections near it: up to 9.3e-3 on S11/S22
    // and 1.4e-3 on S21 were seen; the time-gated models, cut alike, are
    // as far (9.1e-3) from these.
    const double band = 0.8 * kGrid.back();
    const SParametersTwoPort leftTruth = SynthNet::toS(fixture, 50.0, c.lineZ0);
    const SParametersTwoPort rightTruth = SynthNet::toS(SynthNet::mirror(fixture), c.lineZ0, 50.0);
    const struct
    {
        const char *name;
        const SParametersTwoPort &model, &truth;
    } halves[] = {{"left", nzc.left, leftTruth}, {"right", nzc.right, rightTruth}};
    for (const auto &half : halves) {
        const TransmissionTest::Deviation d = deviation(half.model, half.truth, 0.0, band);
        EXPECT_LE(d.s[0], 1.5e-2) << half.name << " S11";
        EXPECT_LE(d.s[1], 3e-3) << half.name << " S21";
        EXPECT_LE(d.s[2], 3e-3) << half.name << " S12";
        EXPECT_LE(d.s[3], 1.5e-2) << half.name << " S22";
    }

    // The time-gated models of the same thru, which are referred alike.
    TransmissionTest::ThruRun timeGate(ProcessFactory::ProcessIndex::TimeGate, thru);
    ASSERT_TRUE(timeGate.ready());
    ASSERT_TRUE(timeGate.process->run()) << timeGate.firstError().toStdString();
    ASSERT_TRUE(timeGate.left.defaultSParameters() && timeGate.right.defaultSParameters());
    EXPECT_LE(deviation(nzc.left, *timeGate.left.defaultSParameters(), 0.0, band).max(), 1.5e-2);
    EXPECT_LE(deviation(nzc.right, *timeGate.right.defaultSParameters(), 0.0, band).max(), 1.5e-2);

    // In 50 ohm the models de-embed a DUT: it must come out right.
    if (c.lineZ0 == 50.0) {
        const SynthNet::AccuracyFigures figures = SynthNet::accuracyFigures(nzc.left, nzc.right, fixture, kGrid);
        EXPECT_FALSE(SynthNet::isWrongDut(figures)) << figures.dutDb << " dB, " << figures.dutDeg << " deg";
        RecordProperty("fixture_db", std::to_string(figures.fixtureDb));
        RecordProperty("fixture_deg", std::to_string(figures.fixtureDeg));
        RecordProperty("dut_db", std::to_string(figures.dutDb));
        RecordProperty("dut_deg", std::to_string(figures.dutDeg));
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, NzcReference, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FixtureCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(NzcScript, RefusesAThruOffTheHarmonicGrid)
{
    // A band-pass grid has no DC to extrapolate to: a model there would be
    // made from a wrong spectrum.
    const RealVector f = SynthNet::uniformGrid(1e9, 20e9, 191);
    const SParametersTwoPort thru = SynthNet::toS(SynthNet::twoXThru(SynthNet::padFixture(f)));
    const QString thruPath = dir.filePath(QStringLiteral("bandpass.s2p"));
    ASSERT_TRUE(writeS2p(thruPath, thru));
    const ScriptRun run = runPython({QStringLiteral(VUK_NZC_REFERENCE), thruPath, QStringLiteral("--write-models"),
                                     dir.filePath(QStringLiteral("nzc"))});
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("harmonic"))) << run.errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("nzc_left.s2p"))));
}
