/*
 * Turns the command line into checked options, or into a text and an exit status when the program
 * is to end at once. ParseCommandLine answers help and version, copies the plain values, then
 * hands the options to one helper for each group of switches. The helpers return an empty text on
 * success and the wording of the usage error otherwise. Their order matters, since the log and
 * decode helpers read fields that the record helper has filled in. The functions at the end read
 * the environment to choose Qt's platform and to word the messages about a display.
 */
#include "shell/command_line.h"

#include "decode/decoder_stage.h"
#include "decode/schmitt.h"
#include "remote/listen_address.h"
#include "storage/measurement_log.h"
#include "storage/signal_input.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdlib>

namespace {

// Begins the messages, stands in the help and version texts, and serves as the program's argument
// when the list has none.
constexpr const char* kProgram = "zephtora";

// The parser and the helpers look switches up through these same objects. Where a default is given
// (10 for the timeout, 1000 for the rate, 1 for the interval), value() returns it when the switch
// is absent, so those values are parsed without asking isSet() first. Switches without a default
// give an empty string.
struct Options {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Shows this help and exits.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Shows the program's version and exits.")};
    QCommandLineOption print{QStringLiteral("print"),
                             QStringLiteral("Prints the picture on the default printer, then "
                                            "exits.")};
    QCommandLineOption printTo{QStringLiteral("print-to"),
                               QStringLiteral("Prints the picture into the PDF file <file>, then "
                                              "exits."),
                               QStringLiteral("file")};
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("Uses the parallel port <port>: a device such as "
                                           "/dev/parport0, or an I/O base such as 0x378."),
                            QStringLiteral("port")};
    QCommandLineOption simulate{QStringLiteral("simulate"),
                                QStringLiteral("Uses the simulated converter (1 kHz calibrator).")};
    QCommandLineOption signal{
        QStringLiteral("signal"),
        QStringLiteral("Uses the simulated converter with <signal> as its input (implies "
                       "--simulate): calibrator, sine:freq=HZ,vpp=V,offset=V, "
                       "square:freq=HZ,vpp=V,offset=V,duty=PERCENT, "
                       "triangle:freq=HZ,vpp=V,offset=V, uart:text=TEXT,baud=N or wav:FILE, "
                       "each with noise=V (RMS) and seed=N if wanted."),
        QStringLiteral("signal")};
    QCommandLineOption oneRecord{QStringLiteral("one-record"),
                                 QStringLiteral("Takes one sweep with the saved settings, writes "
                                                "the outputs asked for, then exits.")};
    QCommandLineOption exportCsv{QStringLiteral("export-csv"),
                                 QStringLiteral("Writes the sweep to <file> as CSV, then exits."),
                                 QStringLiteral("file")};
    QCommandLineOption exportPng{QStringLiteral("export-png"),
                                 QStringLiteral("Writes the picture to <file> as PNG, then exits."),
                                 QStringLiteral("file")};
    QCommandLineOption measure{QStringLiteral("measure"),
                               QStringLiteral("Prints the sweep's measurements, then exits.")};
    QCommandLineOption timeout{QStringLiteral("timeout"),
                               QStringLiteral("Waits at most <seconds> for the sweep of "
                                              "--one-record (default 10)."),
                               QStringLiteral("seconds"), QStringLiteral("10")};
    QCommandLineOption listen{QStringLiteral("listen"),
                              QStringLiteral("Accepts SCPI commands over TCP on [<address>:]<port> "
                                             "(address 127.0.0.1 unless given; port 5025 by "
                                             "convention, 0 for any free one). Without a display "
                                             "and without another output, serves until "
                                             "SIGINT or SIGTERM."),
                              QStringLiteral("[address:]port")};
    QCommandLineOption exportSr{QStringLiteral("export-sr"),
                                QStringLiteral("Writes the sweep to <file> as a sigrok session "
                                               "(.sr, for PulseView), then exits."),
                                QStringLiteral("file")};
    QCommandLineOption listPorts{QStringLiteral("list-ports"),
                                 QStringLiteral("Lists every port looked at, one a line (name, "
                                                "kind, and \"usable\" or why not), then exits.")};
    QCommandLineOption config{QStringLiteral("config"),
                              QStringLiteral("Reads the settings from <file> instead of "
                                             "zephtora.cfg in the working folder (the window "
                                             "also saves them there)."),
                              QStringLiteral("file")};

    QCommandLineOption exportSpectrum{
        QStringLiteral("export-spectrum"),
        QStringLiteral("Takes one sweep and writes its spectrum to <file> as CSV (frequency in "
                       "Hz, magnitude in dBV), then exits."),
        QStringLiteral("file")};
    QCommandLineOption window{QStringLiteral("window"),
                              QStringLiteral("The window of --export-spectrum: rectangular, "
                                             "hann (default), blackman-harris or flat-top."),
                              QStringLiteral("name")};

    QCommandLineOption record{QStringLiteral("record"),
                              QStringLiteral("Records the signal into the WAV file <file> until "
                                             "--duration has passed or the program is "
                                             "interrupted, then exits."),
                              QStringLiteral("file")};
    QCommandLineOption rate{QStringLiteral("rate"),
                            QStringLiteral("Samples per second of --record (default 1000)."),
                            QStringLiteral("hz"), QStringLiteral("1000")};
    // Shared by two modes and without a default, so its absence can be told from a value.
    QCommandLineOption duration{QStringLiteral("duration"),
                                QStringLiteral("Seconds --record records or --log-measurements "
                                               "logs for (default: until interrupted)."),
                                QStringLiteral("seconds")};
    QCommandLineOption logMeasurements{
        QStringLiteral("log-measurements"),
        QStringLiteral("Runs the scope and writes the measurements to the CSV file <file>, one "
                       "row each --interval (the mean over its sweeps), until --duration has "
                       "passed or the program is interrupted, then exits."),
        QStringLiteral("file")};
    QCommandLineOption interval{QStringLiteral("interval"),
                                QStringLiteral("Seconds between the rows of --log-measurements "
                                               "(default 1)."),
                                QStringLiteral("seconds"), QStringLiteral("1")};
    QCommandLineOption logStat{QStringLiteral("log-stat"),
                               QStringLiteral("More columns for --log-measurements: min, max or "
                                              "min,max of each interval's sweeps."),
                               QStringLiteral("list")};

    QCommandLineOption measureSpeed{
        QStringLiteral("measure-speed"),
        QStringLiteral("Measures the sampling speed anew before anything else and prints the "
                       "sample period; alone, then exits.")};
    QCommandLineOption acquire{QStringLiteral("acquire"),
                               QStringLiteral("The acquisition type: normal, average:N (2 to 256 "
                                              "sweeps), hires:K or peak:K (2 to 64 conversions "
                                              "per sample); --one-record then takes as many "
                                              "sweeps as it needs."),
                               QStringLiteral("type")};

    // May be given more than once, so it is read with values(); value() would return only the last
    // one.
    QCommandLineOption decode{
        QStringLiteral("decode"),
        QStringLiteral("Decodes the sweep of --one-record (or the stream of --record) with the "
                       "protocol decoder <decoder>[:option=value,...], e.g. "
                       "uart:baudrate=9600,format=ascii; repeated, each decoder reads the one "
                       "before (onewire_link, then onewire_network)."),
        QStringLiteral("decoder")};
    QCommandLineOption decodeOut{
        QStringLiteral("decode-out"),
        QStringLiteral("Writes what --decode found to <file> as CSV (Start (s),End (s),Decoder,"
                       "Row,Text) instead of standard output."),
        QStringLiteral("file")};
    QCommandLineOption decodeThreshold{
        QStringLiteral("decode-threshold"),
        QStringLiteral("The logic levels of --decode: low,high in volts (a Schmitt trigger; "
                       "default the middle of the sweep's range +- 10 % of it)."),
        QStringLiteral("low,high")};

    // The help lists the switches in the order they are added here. A new member needs its entry
    // too, because the parser refuses a switch it has not been given.
    void AddTo(QCommandLineParser& parser) const {
        parser.addOptions({help, version, print, printTo, port, simulate, oneRecord, exportCsv,
                           exportPng, measure, timeout});
        parser.addOptions({listen, exportSr});
        parser.addOption(listPorts);
        parser.addOption(config);
        parser.addOptions({exportSpectrum, window});
        parser.addOptions({record, rate, duration});
        parser.addOption(signal);
        parser.addOption(measureSpeed);
        parser.addOption(acquire);
        parser.addOptions({logMeasurements, interval, logStat});
        parser.addOptions({decode, decodeOut, decodeThreshold});
    }
};

// Ends the program as a usage error. The result is a new one, so options read before the error are
// dropped with it.
CommandLineParse Fail(const QString& text) {
    CommandLineParse result;
    result.bExitNow = true;
    result.exitStatus = kExitUsage;
    // One arg() call fills both places in a single pass, so a %1 inside text, which can quote what
    // the user typed, stays as it is.
    result.text = QStringLiteral("%1: %2").arg(QString::fromUtf8(kProgram), text);
    return result;
}

// Ends the program early without an error, for help and version.
CommandLineParse Finish(const QString& text) {
    CommandLineParse result;
    result.bExitNow = true;
    result.exitStatus = kExitOk;
    result.text = text;
    return result;
}

QString VersionText() {
    // Empty as long as the application has not been given a version; ZT_VERSION stands in then.
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral(ZT_VERSION);
    return QStringLiteral("%1 %2\n").arg(QString::fromUtf8(kProgram), version);
}

// A file option given as an empty string would name no file at all.
bool NamesAFile(const QCommandLineParser& parser, const QCommandLineOption& option) {
    // An option that was not given passes, so one call covers both cases: no --config is fine,
    // while --config with an empty or blank value is refused. The trimming is only for this test;
    // the value is stored as typed.
    return !parser.isSet(option) || !parser.value(option).trimmed().isEmpty();
}

} // namespace

// Counts all that RunBatch can be asked to do, including the recording, the log and the speed
// measurement that IsBatchRunBesidesRecording leaves out. --decode needs no place here, since it
// is accepted only beside --one-record or --record, and both are counted.
bool CommandLineOptions::IsBatchRun() const {
    if (!exportSpectrum.isEmpty())
        return true;
    return bPrint || !printTo.isEmpty() || bOneRecord || !exportCsv.isEmpty() ||
           !exportPng.isEmpty() || bMeasure || !exportSr.isEmpty() || !record.isEmpty() ||
           bMeasureSpeed || !logMeasurements.isEmpty();
}

namespace {

// --record, --rate and --duration; an empty text when they are right.
QString ParseRecordOptions(const QCommandLineParser& parser, const Options& o,
                           CommandLineOptions& options) {
    if (!NamesAFile(parser, o.record))
        return QStringLiteral("--record needs a value.");
    // Empty when the switch is absent, which is how the rest of the program tells that no
    // recording is wanted.
    options.record = parser.value(o.record);
    const bool recording = !options.record.isEmpty();
    // Asked of the parser and not of the options, because logMeasurements is filled in only later,
    // by ParseLogOptions.
    const bool logging = parser.isSet(o.logMeasurements);
    // --duration also serves the log, --rate does not: with --log-measurements and no --record,
    // --duration 60 passes here and --rate 500 is refused.
    if (!recording && (parser.isSet(o.rate) || (parser.isSet(o.duration) && !logging)))
        return QStringLiteral("--rate and --duration belong to --record.");
    // Sees the sweep's outputs only because ParseCommandLine has copied them all, exportSr and
    // exportSpectrum included, before calling this helper. --measure-speed is not among them and
    // may go with a recording, which RunBatch starts after it.
    if (recording && options.IsBatchRunBesidesRecording())
        return QStringLiteral("--record runs on its own, without the sweep's outputs.");
    bool ok = false;
    const qulonglong rate = parser.value(o.rate).toULongLong(&ok);
    // Checked without --record too, where the default 1000 passes. A fraction or a form such as
    // 1e3 leaves ok false. The upper bound keeps the cast to uint32_t exact; whether the converter
    // can reach the rate is tested in BatchRecord, which knows the sample period.
    if (!ok || rate < 1 || rate > 10'000'000)
        return QStringLiteral("--rate wants a whole number of samples per second from 1, not "
                              "\"%1\".")
            .arg(parser.value(o.rate));
    options.recordRate = static_cast<uint32_t>(rate);
    // Without the switch recordSeconds keeps its default.
    if (parser.isSet(o.duration)) {
        const double seconds = parser.value(o.duration).toDouble(&ok);
        if (!ok || !(seconds > 0.0) || seconds > 1e9)
            return QStringLiteral("--duration wants a number of seconds above 0, not \"%1\".")
                .arg(parser.value(o.duration));
        options.recordSeconds = seconds;
    }
    return {};
}

// --log-measurements, --interval, --log-stat (and --duration, read with
// --record's options); an empty text when they are right.
QString ParseLogOptions(const QCommandLineParser& parser, const Options& o,
                        CommandLineOptions& options) {
    if (!NamesAFile(parser, o.logMeasurements))
        return QStringLiteral("--log-measurements needs a value.");
    options.logMeasurements = parser.value(o.logMeasurements);
    // Without a log its companion switches have nothing to act on, so giving one is an error and
    // not silently ignored.
    if (options.logMeasurements.isEmpty()) {
        if (parser.isSet(o.interval) || parser.isSet(o.logStat))
            return QStringLiteral("--interval and --log-stat belong to --log-measurements.");
        return {};
    }
    // Needs record and the sweep's outputs to be filled in already. As with a recording,
    // --measure-speed is allowed, and RunBatch does it first.
    if (!options.record.isEmpty() || options.IsBatchRunBesidesRecording())
        return QStringLiteral("--log-measurements runs on its own, without --record or the "
                              "sweep's outputs.");
    bool ok = false;
    const double interval = parser.value(o.interval).toDouble(&ok);
    // Both ends are allowed, 0.05 and 86400 themselves included. The negated comparison refuses
    // NaN here too.
    if (!ok || !(interval >= 0.05) || interval > 86400.0)
        return QStringLiteral("--interval wants a number of seconds from 0.05 to 86400, not "
                              "\"%1\".")
            .arg(parser.value(o.interval));
    options.logIntervalSeconds = interval;
    // ParseRecordOptions has read --duration into recordSeconds whichever mode it was meant for.
    // It is moved here, so that --duration 60 with a log ends as logSeconds 60 and recordSeconds
    // 0.
    options.logSeconds = options.recordSeconds;
    options.recordSeconds = 0.0;
    if (parser.isSet(o.logStat)) {
        // Only carries the two flags from the parser of the list to the options.
        storage::MeasurementLogPlan plan;
        std::string why;
        if (!storage::ParseLogStatistics(parser.value(o.logStat).toStdString(), plan, &why))
            return QStringLiteral("--log-stat: %1.").arg(QString::fromStdString(why));
        options.bLogMinimum = plan.minimum;
        options.bLogMaximum = plan.maximum;
    }
    return {};
}

} // namespace

namespace {

// --signal: the simulated converter with that input; an empty text when it
// is right. A recording is read here so that one that cannot be replayed is
// a usage error like a bad description.
QString ParseSignalOption(const QCommandLineParser& parser, const Options& o,
                          CommandLineOptions& options) {
    if (!parser.isSet(o.signal))
        return {};
    // Tested here because the check in ParseCommandLine compares --port with the --simulate switch
    // alone, and --signal has not turned the simulation on by then. --simulate beside --signal is
    // no conflict.
    if (parser.isSet(o.port))
        return QStringLiteral("--port and --signal choose two different sources; give one.");
    std::string why;
    // Loaded only to see whether it can be: the result is dropped, and the options keep the
    // description as text.
    if (!storage::LoadSignal(parser.value(o.signal).toStdString(), &why))
        return QStringLiteral("--signal: %1.").arg(QString::fromStdString(why));
    options.signal = parser.value(o.signal);
    // --signal implies the simulated converter, so code that looks at bSimulate need not know of
    // the signal.
    options.bSimulate = true;
    return {};
}

} // namespace

namespace {

// --decode, --decode-out and --decode-threshold; an empty text when they are
// right. Whether the decoders and their options exist is the library's to
// say when the run decodes.
QString ParseDecodeOptions(const QCommandLineParser& parser, const Options& o,
                           CommandLineOptions& options) {
    const bool decoding = parser.isSet(o.decode);
    // Refused before the early return below, which would otherwise drop the two switches without a
    // word.
    if (!decoding && (parser.isSet(o.decodeOut) || parser.isSet(o.decodeThreshold)))
        return QStringLiteral("--decode-out and --decode-threshold belong to --decode.");
    if (!decoding)
        return {};
    // bOneRecord and record must be set by now. Another output that takes a sweep is not enough:
    // --export-csv with --decode still needs --one-record.
    if (!options.bOneRecord && options.record.isEmpty())
        return QStringLiteral("--decode decodes the sweep of --one-record or the stream of "
                              "--record; give one of them.");
    // One entry for each time the switch was given, in the order of the command line, which is
    // also the order in which the decoders feed one another. Only the form of an entry is judged
    // here, and the first wrong one ends the check.
    for (const QString& stage : parser.values(o.decode)) {
        std::string why;
        if (!decode::ParseDecoderStage(stage.toStdString(), why))
            return QStringLiteral("--decode: %1.").arg(QString::fromStdString(why));
    }
    if (!NamesAFile(parser, o.decodeOut))
        return QStringLiteral("--decode-out needs a value.");
    if (parser.isSet(o.decodeThreshold)) {
        std::string why;
        // As with the stages, this is a check alone; the levels stay text in the options and are
        // read again when the run decodes.
        if (!decode::ParseThreshold(parser.value(o.decodeThreshold).toStdString(), why))
            return QStringLiteral("--decode-threshold: %1.").arg(QString::fromStdString(why));
    }
    options.decode = parser.values(o.decode);
    // Empty unless given, in which case the rows go to the file and not to standard output.
    options.decodeOut = parser.value(o.decodeOut);
    options.decodeThreshold = parser.value(o.decodeThreshold);
    return {};
}

} // namespace

// The outputs that --record and --log-measurements cannot be combined with. The speed measurement
// is left out on purpose, as it comes before either of them. A new output of the sweep has to be
// added both here and in IsBatchRun.
bool CommandLineOptions::IsBatchRunBesidesRecording() const {
    return bPrint || !printTo.isEmpty() || bOneRecord || !exportCsv.isEmpty() ||
           !exportPng.isEmpty() || bMeasure || !exportSr.isEmpty() || !exportSpectrum.isEmpty();
}

// Outputs win over serving: without a display, --listen alone makes a server run, while --listen
// with --measure is a batch run.
bool CommandLineOptions::IsServerRun(bool hasDisplay) const {
    return !listen.isEmpty() && !hasDisplay && !IsBatchRun();
}

CommandLineParse ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Zephtora: a PC oscilloscope for an 8-bit converter on a parallel port."));
    // Makes -print mean the same as --print; by default Qt would read it as the single letters p,
    // r, i, n and t. The short -h and -v go on working, as they are names of their own.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const Options o;
    o.AddTo(parser);
    // A file name on the command line is a recording to look at, as a
    // desktop's viewers open the file they are given.
    parser.addPositionalArgument(
        QStringLiteral("file"),
        QStringLiteral("A WAV recording to open in the window after the start-up, as File > "
                       "Open Recording does; one it cannot show is said in a box, and the "
                       "scope goes on live."),
        QStringLiteral("[file]"));

    // The parser takes the first entry for the program's name and skips it, and it does not accept
    // an empty list, so a name is put in when there is none.
    QStringList line = arguments;
    if (line.isEmpty())
        line << QString::fromUtf8(kProgram);
    // parse() only notes what is wrong, where process() would print it and end the program itself.
    // This way the caller decides what becomes of the text.
    if (!parser.parse(line))
        return Fail(parser.errorText());
    // Answered before any value is checked, so --help works beside a bad --timeout. An unknown
    // switch still fails, since parse() has already refused it. With both help and version given,
    // help wins.
    if (parser.isSet(o.help)) {
        // Before the application object exists the parser cannot name the program.
        QString help = parser.helpText();
        help.replace(QStringLiteral("<executable_name>"), QString::fromUtf8(kProgram));
        return Finish(help);
    }
    if (parser.isSet(o.version))
        return Finish(VersionText());

    // Each of these switches has a single name, so constLast() is the one the message should show.
    for (const QCommandLineOption* option : {&o.printTo, &o.exportCsv, &o.exportPng, &o.port}) {
        if (!NamesAFile(parser, *option))
            return Fail(QStringLiteral("--%1 needs a value.").arg(option->names().constLast()));
    }
    if (!NamesAFile(parser, o.config))
        return Fail(QStringLiteral("--config needs a value."));
    if (parser.isSet(o.port) && parser.isSet(o.simulate))
        return Fail(
            QStringLiteral("--port and --simulate choose two different sources; give one."));

    CommandLineParse result;
    CommandLineOptions& options = result.options;
    options.bPrint = parser.isSet(o.print);
    // An option that was not given reads as an empty string, and RunBatch and IsBatchRun take an
    // empty file name as not asked for. That is why values given empty had to be refused above.
    options.printTo = parser.value(o.printTo);
    options.port = parser.value(o.port);
    options.bSimulate = parser.isSet(o.simulate);
    options.bOneRecord = parser.isSet(o.oneRecord);
    options.exportCsv = parser.value(o.exportCsv);
    options.exportPng = parser.value(o.exportPng);
    options.bMeasure = parser.isSet(o.measure);
    options.bMeasureSpeed = parser.isSet(o.measureSpeed);
    options.bListPorts = parser.isSet(o.listPorts);
    options.configFile = parser.value(o.config);
    if (parser.positionalArguments().size() > 1)
        return Fail(QStringLiteral("One file at a time: %1 were given.")
                        .arg(parser.positionalArguments().size()));
    // value(0) gives an empty string when no file was named, so the list needs no test of its own.
    options.openRecording = parser.positionalArguments().value(0);

    bool ok = false;
    const double seconds = parser.value(o.timeout).toDouble(&ok);
    // Refuses NaN by the negated comparison and infinity by the upper bound. The bound also
    // matters to the wait for a sweep, which turns the seconds into milliseconds in an int: 86400
    // s are 86,400,000 ms, well within 32 bits.
    if (!ok || !(seconds > 0.0) || seconds > 86400.0)
        return Fail(QStringLiteral("--timeout wants a number of seconds above 0 (at most 86400), "
                                   "not \"%1\".")
                        .arg(parser.value(o.timeout)));
    options.timeoutSeconds = seconds;

    if (!NamesAFile(parser, o.exportSr))
        return Fail(QStringLiteral("--export-sr needs a value."));
    options.exportSr = parser.value(o.exportSr);
    if (parser.isSet(o.listen)) {
        std::string why;
        // Checks the form only and opens nothing; the text is kept for the code that listens.
        if (!scpi::ParseListenAddress(parser.value(o.listen).toStdString(), why))
            return Fail(QStringLiteral("--listen: %1.").arg(QString::fromStdString(why)));
        options.listen = parser.value(o.listen);
    }
    // The spectrum export and its window.
    if (!NamesAFile(parser, o.exportSpectrum))
        return Fail(QStringLiteral("--export-spectrum needs a value."));
    // Must be set before --window is looked at, which is an error without it, and before
    // ParseRecordOptions, which counts it among the sweep's outputs.
    options.exportSpectrum = parser.value(o.exportSpectrum);
    if (parser.isSet(o.window)) {
        if (options.exportSpectrum.isEmpty())
            return Fail(QStringLiteral("--window chooses the window of --export-spectrum; give "
                                       "that too."));
        const std::optional<analysis::SpectrumWindow> window =
            analysis::ParseSpectrumWindow(parser.value(o.window).toStdString());
        // An unknown name ends the run and does not fall back to the default window, so a misspelt
        // one cannot pass unnoticed into the file.
        if (!window)
            return Fail(QStringLiteral("--window takes rectangular, hann, blackman-harris or "
                                       "flat-top, not \"%1\".")
                            .arg(parser.value(o.window)));
        options.spectrumWindow = *window;
    }
    // Has to come before ParseLogOptions, which takes over the duration read here, and before
    // ParseDecodeOptions, which asks whether there is a recording.
    if (const QString wrong = ParseRecordOptions(parser, o, options); !wrong.isEmpty())
        return Fail(wrong);
    if (const QString wrong = ParseLogOptions(parser, o, options); !wrong.isEmpty())
        return Fail(wrong);
    if (const QString wrong = ParseSignalOption(parser, o, options); !wrong.isEmpty())
        return Fail(wrong);
    if (const QString wrong = ParseDecodeOptions(parser, o, options); !wrong.isEmpty())
        return Fail(wrong);
    // Left empty when the switch is absent: BatchOneRecord then keeps the document's own mode,
    // while BatchRecord uses a default AcquireMode. It is not tied to another switch, as both of
    // these read it.
    if (parser.isSet(o.acquire)) {
        std::string why;
        options.acquire = ParseAcquireMode(parser.value(o.acquire).toStdString(), &why);
        if (!options.acquire)
            return Fail(QStringLiteral("--acquire: %1.").arg(QString::fromStdString(why)));
    }
    return result;
}

// A variable that is set but empty counts as not set. Only the names are looked at and no
// connection is tried, so the answer is also true for a display that no longer runs.
bool HasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// Has to run before the application object is made, because Qt reads QT_QPA_PLATFORM at that
// point. A platform the user has chosen is kept, even when there is no display for it.
void UseOffscreenPlatformWhenNoDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if ((platform && *platform) || HasDisplay())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

QString NoDisplayMessage() {
    return QStringLiteral("%1: no display (DISPLAY and WAYLAND_DISPLAY are not set); start it on "
                          "a desktop, or see --help for runs without a window.")
        .arg(QString::fromUtf8(kProgram));
}

// The counterpart for a display that is named but may be dead. True means the list below was set,
// so finding Qt on the offscreen platform afterwards tells that the display did not answer. False
// means the user chose the platform or no display is named, and nothing was changed. Like the
// function above, it must come before the application object.
bool FallBackToOffscreenWhenDisplayDoesNotAnswer() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if ((platform && *platform) || !HasDisplay())
        return false;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // Qt tries the names from left to right and takes the first that starts, so offscreen is
    // reached only after the others failed. Wayland is put in front only when its variable is set;
    // xcb is tried in either case.
    qputenv("QT_QPA_PLATFORM", wayland && *wayland ? "wayland;xcb;offscreen" : "xcb;offscreen");
    return true;
}

QString DisplayDoesNotAnswerMessage() {
    const QString x11 = qEnvironmentVariable("DISPLAY");
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    // Names WAYLAND_DISPLAY only when it is the only one set. With DISPLAY=:0 and
    // WAYLAND_DISPLAY=wayland-0 the message says DISPLAY=:0.
    const QString named = !wayland.isEmpty() && x11.isEmpty()
                              ? QStringLiteral("WAYLAND_DISPLAY=%1").arg(wayland)
                              : QStringLiteral("DISPLAY=%1").arg(x11);
    QString text = QStringLiteral("%1: the display (%2) does not answer; start it on a running "
                                  "desktop, or see --help for runs without a window.")
                       .arg(QString::fromUtf8(kProgram), named);
    // Started through sudo, the program gives up root's right to read other
    // users' files before it connects, so the desktop user's authority file
    // is closed to it: the usual cause, and what lets root in.
    const QString sudoUser = qEnvironmentVariable("SUDO_USER");
    // sudo sets SUDO_USER to the name of the user who called it. arg() replaces each %1, so the
    // one call puts that name in both places of the hint.
    if (!sudoUser.isEmpty())
        text += QStringLiteral(" Started through sudo, it cannot read %1's display authority; "
                               "as %1, allow root on the display first: xhost +SI:localuser:root")
                    .arg(sudoUser);
    return text;
}
