#pragma once

#include "errorclassification.h"
#include "settings/uitexts.h"

#include <QMetaType>
#include <QString>
#include <array>
#include <optional>
#include <span>

namespace Quenara {

// Why a conversion failed. The words for each are chosen only where a row is shown (rowStatusText).
enum class FailureReason {
    // The converter could not be started (missing, not executable, or it never got going).
    CannotStart,
    // The source is a folder, FIFO or device, which would keep the converter waiting for ever.
    NotRegularFile,
    // The converter lacks an encoder the profile needs; the detail names it.
    MissingEncoder,
    // The converter read the source's header but it gives no duration ("N/A").
    DurationUnknown,
    // The converter never said how long the source is.
    DurationMissing,
    // Neither a message nor the output moved for the stall limit.
    NotResponding,
    // Someone or something else ended the converter with a signal (kill, the OOM killer, a logout); the
    // detail names the signal: "15 (SIGTERM)".
    EndedFromOutside,
    // One of the converter's known failure messages (Failure::knownFailure); the detail is its message
    // as a saved list keeps it.
    KnownFailure,
    // The converter's own last error sentence; the detail is the sentence as FFmpeg wrote it.
    ConverterSentence,
    // The converter wrote the output but could not finish it on disk (a full disk while it wrote the end,
    // a failed close); the detail is its sentence.
    OutputNotFinished,
    // The converter ended without encoding anything.
    NothingEncoded,
    // The finished output could not be put under its name; the detail is the system's reason.
    CannotPlaceOutput,
    // The source is so short that the profile's encoders made no packet of it.
    TooShortForProfile,
    // The converter said it finished, but the output does not open or a stream it carries holds nothing.
    UnusableOutput,
    // The output runs well past the source's end.
    OutputLongerThanSource,
    // Nothing more precise is known.
    CannotConvert,
};
// How many reasons there are; rowstate.cpp checks it against the reasons its switch names (see
// RowKindCount).
inline constexpr int FailureReasonCount = 16;

struct Failure
{
    Failure() = default;
    // For KnownFailure, `words` is the message as a saved list keeps it, and for ConverterSentence and
    // OutputNotFinished FFmpeg's sentence: the known failure, the mismatch or the sentence's meaning is read
    // from them here, once.
    explicit Failure(FailureReason why, const QString &words = {});
    explicit Failure(ConverterFailure known);
    // ConverterSentence for a sentence that says the source does not fit the argument line.
    Failure(MismatchSentence mismatch, const QString &sentence);

    FailureReason reason = FailureReason::CannotConvert;
    QString detail;
    // KnownFailure: which of the converter's known failure messages; nothing for a message this version
    // does not know.
    std::optional<ConverterFailure> knownFailure;
    // ConverterSentence: the mismatch the sentence reports, if it is one.
    std::optional<MismatchSentence> mismatch;
    // ConverterSentence, OutputNotFinished: what the sentence means, if it is one of the common ones.
    std::optional<SentenceReading> reading;

    bool operator==(const Failure &) const = default;
};

// The state of one row of the file list, from the moment it is listed to its batch's end.
struct RowState
{
    enum class Kind {
        Ready, // listed, not (yet) part of a batch
        Waiting, // part of the running batch, not yet started
        Converting,
        Paused, // converting, held by the user's Pause
        Completed,
        // The output holds all that could be read of a source that ends early (or is damaged towards its
        // end): kept, but not counted as completed.
        Incomplete,
        Failed,
        Stopped,
        NotStarted, // the batch ended (Stop, close) before this row's turn
        // Converting when the program ended without winding its batch down (a crash, a kill, a power
        // cut): the list kept from that run shows it so, and "Convert remaining" converts it again.
        Interrupted,
    };

    RowState() = default;
    explicit RowState(Kind state)
        : kind(state)
    { }
    static RowState failed(const Failure &failure)
    {
        RowState state(Kind::Failed);
        state.failure = failure;
        return state;
    }
    static RowState failed(FailureReason reason, const QString &detail = {})
    {
        return failed(Failure(reason, detail));
    }
    static RowState incomplete(double readSeconds, double sourceSeconds)
    {
        RowState state(Kind::Incomplete);
        state.readSeconds = readSeconds;
        state.sourceSeconds = sourceSeconds;
        return state;
    }

    Kind kind = Kind::Ready;
    // Failed: why.
    Failure failure;
    // Incomplete: media seconds the output holds, and the source's duration.
    double readSeconds = -1;
    double sourceSeconds = -1;
    // A final state reached by running again with options added to fit the source ("-ac 2"); empty
    // when the profile's line ran as it stands.
    QString adaptation;

    // A state a batch ends a row in (Completed, Failed, ...), as against one it passes through.
    bool isFinal() const;
    bool isCompleted() const { return kind == Kind::Completed; }
    bool operator==(const RowState &) const = default;
};

// How many kinds a row state has. rowstate.cpp describes every kind in one switch (its code, its words, its
// words in a batch's totals) and checks there that this count covers exactly the kinds it describes, so a
// kind added without its description, or without raising the count, does not build. Arrays indexed by kind
// are sized by this count; loops over the kinds go through rowKinds().
inline constexpr int RowKindCount = 10;

// Every kind, in the enumeration's order (the order a batch's totals name them in).
constexpr std::array<RowState::Kind, RowKindCount> rowKinds()
{
    std::array<RowState::Kind, RowKindCount> kinds {};
    for (int kind = 0; kind < RowKindCount; ++kind)
        kinds[std::size_t(kind)] = RowState::Kind(kind);
    return kinds;
}

// The row's state in the words of the current language, as a row and a quenara-cli line show it:
// "Converting...", "Completed!", "Error: " and the reason, ...
QString rowStatusText(const RowState &state);

// "Error: " and the words, as a failed row shows them; for failures found before any row runs (a source
// quenara-cli cannot read).
QString failedStatusText(const QString &words);

// A stable word for scripts and the kept list: "ready", "waiting", "converting", "paused", "completed",
// "incomplete", "failed", "stopped", "not-started", "interrupted".
QString rowStatusCode(const RowState &state);
// The kind whose stable word that is; nothing for a word this version does not know.
std::optional<RowState::Kind> rowKindFromCode(QStringView code);

// How many rows of a kind a batch ended with, in the current language ("3 completed"); empty for the
// kinds a batch does not end in (Ready, Waiting, Converting, Paused).
QString rowCountText(RowState::Kind kind, int count);
// Every text a row state is shown with (its status, its words in the totals), for the language files.
std::span<const UiText> rowStateTexts();

// A stable word for a failure's reason, for scripts: "cannot-start", "not-regular-file", ...
QString failureCode(FailureReason reason);
// The reason whose stable word that is; nothing for a word this version does not know.
std::optional<FailureReason> failureReasonFromCode(QStringView code);

} // namespace Quenara

Q_DECLARE_METATYPE(Quenara::RowState)
