// Touchstone files exchanged with an independent reader and writer
// (scikit-rf, run by the system's own Python through a small script).
#include "device/touchstoneio.h"
#include "tests/support/systempython.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// The tests run this fixed interpreter and no other, so a machine without it skips every test here
// rather than failing.
const QString Python = QStringLiteral("/usr/bin/python3");
// An exit code the script uses to say a module it needs is absent; runScript turns it into a skip,
// passing the script's error text on as the reason.
constexpr int MissingModule = 3;

// The script lives in the directory named by VUK_TEST_DATA; if that variable is unset, the path
// becomes "/skrf_interop.py" at the root.
QString script()
{
    return QString::fromLocal8Bit(qgetenv("VUK_TEST_DATA")) + QStringLiteral("/skrf_interop.py");
}

// A non-empty skipReason takes precedence over ok: callers check it first and skip the test, since
// ok is then false.
struct ScriptRun
{
    QString skipReason; // the interpreter or scikit-rf is missing
    bool ok = false;
    // Standard error of the script, or a message saying why it never ran or finished; callers show
    // it when ok is false.
    QString errors;
    // Standard output of the script; the "examples" command lists one file path per line here.
    QString output;
};

// Runs the script with the given arguments and waits for it to finish. A missing interpreter or an
// exit code of MissingModule becomes a skip. A missing script, a failed start or a timeout becomes
// an error with ok false.
ScriptRun runScript(const QStringList &arguments)
{
    ScriptRun run;
    if (!QFileInfo(Python).isExecutable()) {
        run.skipReason = QStringLiteral("no ") + Python;
        return run;
    }
    // A missing script is an error rather than a skip, so a wrong VUK_TEST_DATA fails the test
    // visibly.
    if (!QFileInfo::exists(script())) {
        run.errors = QStringLiteral("script missing: ") + script();
        return run;
    }
    QProcess process;
    // The environment comes from systemPythonEnvironment, so the script sees that interpreter's
    // own modules.
    process.setProcessEnvironment(systemPythonEnvironment());
    process.start(Python, QStringList{script()} + arguments);
    if (!process.waitForStarted(10000)) {
        run.errors = QStringLiteral("cannot start ") + Python;
        return run;
    }
    // The script gets two minutes. On timeout it is killed, with up to five more seconds to exit,
    // so no process outlives the test.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(5000);
        run.errors = QStringLiteral("the script did not finish");
        return run;
    }
    run.errors = QString::fromLocal8Bit(process.readAllStandardError());
    run.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    // Only a normal exit with code 0 counts as success; a crash or any other exit code leaves ok
    // false.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == MissingModule)
        run.skipReason = run.errors;
    else
        run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return run;
}

// Returns an empty object when the file cannot be opened or holds no JSON object; callers catch
// that by asserting that an entry is non-empty.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

std::vector<double> numbers(const QJsonValue &value)
{
    std::vector<double> result;
    for (const QJsonValue &v : value.toArray())
        result.push_back(v.toDouble());
    return result;
}

// The absolute term lets an expected zero match without exact equality. For example, expected 1e7
// with relative 5e-12 allows a difference of 5e-5.
bool close(double expected, double actual, double relative, double absolute)
{
    return std::abs(expected - actual) <= relative * std::abs(expected) + absolute;
}

using CMatrix = Eigen::MatrixXcd;

// Z = sqrt(z0) (I - S)^-1 (I + S) sqrt(z0) for real reference impedances z0:
// the same network whatever the impedances its S-parameters refer to.
CMatrix impedanceMatrix(const CMatrix &s, const std::vector<double> &z0)
{
    // z0 must hold at least n entries, and (I - S) must be invertible for the LU solve to mean
    // anything. A zero impedance makes its row and column of Z zero.
    const auto n = s.rows();
    const CMatrix identity = CMatrix::Identity(n, n);
    Eigen::VectorXcd root(n);
    for (Eigen::Index i = 0; i < n; ++i)
        root[i] = std::sqrt(z0[size_t(i)]);
    return root.asDiagonal() * (identity - s).partialPivLu().solve(identity + s) * root.asDiagonal();
}

// The seed fixes the values, so a failure repeats. Each real and imaginary part is drawn from
// [-1.5, 1.5) and scaled by 10^e, with e from -9 to 0, to test small magnitudes.
TouchstoneData randomData(uint n, size_t count, double impedance, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> part(-1.5, 1.5);
    std::uniform_int_distribution<int> exponent(-9, 0);
    TouchstoneData data;
    data.portCount = n;
    data.impedance = impedance;
    for (size_t k = 0; k < count; ++k) {
        TouchstonePoint point;
        // The fractional offset needs more than integer digits. For example, k = 0 gives
        // 10012345.678 Hz and k = 11 gives 120012345.678 Hz.
        point.frequency = 1e7 * double(k + 1) + 12345.678;
        point.size = n;
        for (size_t i = 0; i < n * n; ++i)
            point.matrix.emplace_back(part(rng) * std::pow(10.0, exponent(rng)),
                                      part(rng) * std::pow(10.0, exponent(rng)));
        data.points.push_back(point);
    }
    return data;
}

// The program writes each sample, and the script reads all the files into one JSON object keyed by
// path. Each network's frequencies, values and impedances are then checked against the data
// written.
TEST(TouchstoneInteropTest, FilesWrittenByTheProgramReadTheSameInScikitRf)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Sample
    {
        uint ports;
        double impedance;
        TouchstoneData data;
        QString name;
    };
    std::vector<Sample> samples;
    // The 1- to 4-port samples have 12 points each and are seeded with their port count. Only the
    // two-port uses 75 ohms.
    for (uint n : {1u, 2u, 3u, 4u})
        samples.push_back({n, n == 2 ? 75.0 : 50.0, randomData(n, 12, n == 2 ? 75.0 : 50.0, n), {}});
    // Reference impedances to the last bit; 0 is a model without a target
    // impedance, which both readers take as written.
    for (double z : {75.123456789012345, 0.0, 1e-4, 1234.5678901234567, 1.0 / 3.0, 49.999999999999993})
        samples.push_back({2, z, randomData(2, 3, z, 7), {}});

    QStringList files;
    for (size_t i = 0; i < samples.size(); ++i) {
        Sample &s = samples[i];
        TouchstoneIO io;
        const QString base = dir.filePath(QStringLiteral("program%1").arg(i));
        // The name built below expects write to add the ".s<ports>p" ending to the base path.
        ASSERT_TRUE(io.write(base, s.data));
        s.name = QStringLiteral("program%1.s%2p").arg(i).arg(s.ports);
        files << dir.filePath(s.name);
        // The program reads its own file back with the same impedance.
        const auto back = io.read(files.back());
        ASSERT_TRUE(back) << io.errorString().toStdString();
        // An exact comparison: the impedance must survive the program's own write and read bit for
        // bit.
        EXPECT_EQ(back->impedance, s.impedance);
    }

    const QString out = dir.filePath("read.json");
    // Every file goes to a single script run, which writes its results into read.json.
    const ScriptRun run = runScript(QStringList{QStringLiteral("read"), out} + files);
    if (!run.skipReason.isEmpty())
        GTEST_SKIP() << run.skipReason.toStdString();
    ASSERT_TRUE(run.ok) << run.errors.toStdString();
    const QJsonObject all = readJson(out);

    for (const Sample &s : samples) {
        SCOPED_TRACE(s.name.toStdString());
        // The keys are the full paths passed to the script, so the lookup must use dir.filePath
        // and not the bare name.
        const QJsonObject net = all.value(dir.filePath(s.name)).toObject();
        ASSERT_FALSE(net.isEmpty());
        EXPECT_EQ(net.value("ports").toInt(), int(s.ports));
        const auto f = numbers(net.value("f"));
        const auto re = numbers(net.value("re"));
        const auto im = numbers(net.value("im"));
        const auto z0 = numbers(net.value("z0"));
        const size_t elements = size_t(s.ports) * s.ports;
        ASSERT_EQ(f.size(), s.data.points.size());
        // The script flattens values point by point, n*n elements each, so element i of point k
        // sits at k * elements + i.
        ASSERT_EQ(re.size(), f.size() * elements);
        ASSERT_EQ(im.size(), re.size());
        ASSERT_FALSE(z0.empty());
        for (double z : z0)
            EXPECT_EQ(z, s.impedance);
        for (size_t k = 0; k < f.size(); ++k) {
            const TouchstonePoint &p = s.data.points[k];
            EXPECT_TRUE(close(p.frequency, f[k], 5e-12, 0)) << k;
            for (size_t i = 0; i < elements; ++i) {
                // Both sides hold the matrix row by row; 12 digits are written.
                EXPECT_TRUE(close(p.matrix[i].real(), re[k * elements + i], 5e-12, 1e-300))
                    << k << "/" << i << ": " << p.matrix[i].real() << " vs " << re[k * elements + i];
                EXPECT_TRUE(close(p.matrix[i].imag(), im[k * elements + i], 5e-12, 1e-300))
                    << k << "/" << i << ": " << p.matrix[i].imag() << " vs " << im[k * elements + i];
            }
        }
    }
}

// Here the direction is reversed: the script writes files and expected.json into dir, keyed by
// file name. The program reads each file and must match the values the script recorded.
TEST(TouchstoneInteropTest, FilesWrittenByScikitRfReadTheSameInTheProgram)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ScriptRun run = runScript({QStringLiteral("write"), dir.path()});
    if (!run.skipReason.isEmpty())
        GTEST_SKIP() << run.skipReason.toStdString();
    ASSERT_TRUE(run.ok) << run.errors.toStdString();
    const QJsonObject expected = readJson(dir.filePath("expected.json"));
    // Requiring at least five networks makes sure the script actually wrote a range of files, not
    // just one.
    ASSERT_GE(expected.size(), 5);

    for (auto it = expected.begin(); it != expected.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QJsonObject net = it.value().toObject();
        const auto n = size_t(net.value("ports").toInt());
        const auto f = numbers(net.value("f"));
        const auto re = numbers(net.value("re"));
        const auto im = numbers(net.value("im"));
        const auto z0 = numbers(net.value("z0"));

        TouchstoneIO io;
        const auto data = io.read(dir.filePath(it.key()));
        ASSERT_TRUE(data);
        ASSERT_EQ(data->points.size(), f.size());
        ASSERT_FALSE(z0.empty());
        // Only the first z0 entry is compared, since the program holds one impedance per file
        // here.
        EXPECT_EQ(data->impedance, z0.front());
        for (size_t k = 0; k < f.size(); ++k) {
            const TouchstonePoint &p = data->points[k];
            EXPECT_TRUE(close(f[k], p.frequency, 1e-13, 0)) << k;
            ASSERT_EQ(p.matrix.size(), n * n);
            for (size_t i = 0; i < n * n; ++i) {
                // Magnitude-angle and decibel files pass through a conversion
                // on each side.
                const std::complex<double> want(re[k * n * n + i], im[k * n * n + i]);
                // The bound is absolute below magnitude 1 and relative above it. For example,
                // |want| = 20 allows an error of 2e-11.
                EXPECT_LE(std::abs(p.matrix[i] - want), 1e-12 * std::max(1.0, std::abs(want))) << k << "/" << i;
            }
        }
    }
}

// The Touchstone files that come with scikit-rf (written by many tools):
// every file both read holds the same points, values and impedances in
// both; a file only scikit-rf reads is refused with the line and the
// reason; and every file of the second version that scikit-rf reads is read.
TEST(TouchstoneInteropTest, ExampleFilesReadAsScikitRfReadsThemOrAreRefusedWithTheLine)
{
    // The "examples" command prints one path per line, and skips apply as for any run.
    const ScriptRun list = runScript({QStringLiteral("examples")});
    if (!list.skipReason.isEmpty())
        GTEST_SKIP() << list.skipReason.toStdString();
    ASSERT_TRUE(list.ok) << list.errors.toStdString();
    const QStringList files = list.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (files.isEmpty())
        GTEST_SKIP() << "scikit-rf brings no example files";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath("examples.json");
    // The second run reads every listed file into examples.json, keyed by the same paths.
    const ScriptRun run = runScript(QStringList{QStringLiteral("read"), out} + files);
    ASSERT_TRUE(run.ok) << run.errors.toStdString();
    const QJsonObject all = readJson(out);

    int same = 0;
    int refused = 0;
    int version2 = 0;
    for (const QString &path : files) {
        SCOPED_TRACE(path.toStdString());
        const QJsonObject net = all.value(path).toObject();
        ASSERT_FALSE(net.isEmpty());
        TouchstoneIO io;
        const auto data = io.read(path);
        if (net.contains("error"))
            continue; // scikit-rf does not read it; nothing to compare
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The version is detected by searching the lowercased file for "[version] 2" anywhere in
        // it.
        const bool isVersion2 = file.readAll().toLower().contains("[version] 2");
        version2 += isVersion2;
        if (!data) {
            ++refused;
            // A refusal counts as one only for files of the first version, and its message must
            // name the path and a line.
            EXPECT_FALSE(isVersion2) << io.errorString().toStdString();
            EXPECT_TRUE(io.errorString().startsWith(path + QStringLiteral(", line ")))
                << io.errorString().toStdString();
            continue;
        }
        const auto n = size_t(net.value("ports").toInt());
        const auto f = numbers(net.value("f"));
        const auto re = numbers(net.value("re"));
        const auto im = numbers(net.value("im"));
        const auto z0 = numbers(net.value("z0"));
        ASSERT_EQ(data->points.size(), f.size());
        // The script reports one impedance per port per point, so point k's impedances are z0[k*n]
        // to z0[(k+1)*n - 1].
        ASSERT_EQ(z0.size(), f.size() * n);
        bool equal = true;
        // Comparison of a file stops at its first point that differs, so `same` counts only files
        // where every point agreed.
        for (size_t k = 0; k < f.size() && equal; ++k) {
            const TouchstonePoint &p = data->points[k];
            ASSERT_EQ(p.matrix.size(), n * n);
            EXPECT_TRUE(close(f[k], p.frequency, 1e-15, 0)) << k;
            std::vector<double> ours(n);
            std::vector<double> theirs(z0.begin() + std::ptrdiff_t(k * n), z0.begin() + std::ptrdiff_t((k + 1) * n));
            for (size_t port = 0; port < n; ++port)
                ours[port] = data->portImpedances.empty() ? data->impedance : data->portImpedances[port];
            CMatrix want(n, n);
            CMatrix got(n, n);
            for (size_t i = 0; i < n * n; ++i) {
                // Row by row: for n = 2, i = 1 goes to row 0, column 1, and i = 2 to row 1, column
                // 0.
                want(i / n, i % n) = std::complex<double>(re[k * n * n + i], im[k * n * n + i]);
                got(i / n, i % n) = p.matrix[i];
            }
            // Data the program refers to one impedance (port impedances
            // that vary with frequency) are the same network when their
            // impedance matrices agree.
            if (ours != theirs) {
                want = impedanceMatrix(want, theirs);
                got = impedanceMatrix(got, ours);
            }
            // After conversion the values are impedances, so the scale grows with them. For
            // example, entries near 50 with tolerance 1e-9 allow about 5e-8.
            const double scale = std::max(1.0, want.cwiseAbs().maxCoeff());
            // The looser tolerance covers the rounding that the matrix inversions add when both
            // sides are converted.
            const double tolerance = ours == theirs ? 1e-12 : 1e-9;
            for (size_t i = 0; i < n * n; ++i) {
                const bool near = std::abs(got(i / n, i % n) - want(i / n, i % n)) <= tolerance * scale;
                EXPECT_TRUE(near) << "point " << k << ", element " << i;
                equal = equal && near;
            }
        }
        same += equal;
    }
    std::printf("%d example files, %d of those scikit-rf reads read the same, %d refused; %d of the second "
                "version\n",
                int(files.size()), same, refused, version2);
    // At least more files must agree than are refused, so a reader that refused most examples
    // fails the test.
    EXPECT_GT(same, refused);
}

} // namespace
