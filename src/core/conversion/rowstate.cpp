/*
 * Gives row states and failure reasons their words: a fixed code that does not depend on the
 * language, and a sentence in the user's language. wordsFor() and reasonCode() are the tables
 * behind this; the status texts, the lookups from code back to value and isFinal() all read from
 * them, and static assertions check while compiling that they match their enumerations. A Failure
 * interprets the converter's words once, when it is made, and failureText() later picks the most
 * precise reading it holds. The only thing kept between calls is the list rowStateTexts() builds
 * on first use.
 */
#include "rowstate.h"

#include "failuretexts.h"
#include "settings/languagetexts.h"
#include "settings/uitexts.h"

#include <cmath>
#include <vector>

namespace Quenara {

namespace {

// Asks uiText() anew on each call, so no text is held here from one call to the next.
QString text(QStringView key, QStringView defaultText)
{
    return uiText(key.toString(), defaultText.toString());
}

// "0:23", "1:02:03": media times as a player shows them.
QString mediaTimeText(double seconds)
{
    // Rounded down, so 23.9 seconds shows as 0:23; a negative time shows as 0:00.
    const qint64 whole = qMax<qint64>(0, qint64(std::floor(seconds)));
    // Minutes are padded only when an hour stands before them: 3599 gives 59:59, 3600 gives
    // 1:00:00 and 3723 gives 1:02:03.
    if (whole < 3600)
        return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600)
        .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// What is said of each kind of row state: the one description of every kind.
struct KindWords
{
    // The stable word for scripts and the kept list; empty only for a value that is no kind.
    QStringView code;
    // The row's status; Incomplete's fills in %1 and %2, Failed's is followed by the reason.
    UiText status;
    // "%1 completed" in a batch's totals; no key for the kinds a batch passes through (not final).
    UiText summary;
};

// Has to stay constexpr, because the assertions below run it while compiling. Without a default
// label, a compiler that warns about unhandled enumerators can point at a new kind here. The empty
// result after the switch is for a value that is no kind; describesExactly() relies on its empty
// code and isFinal() on its empty summary key.
constexpr KindWords wordsFor(RowState::Kind kind)
{
    using Kind = RowState::Kind;
    switch (kind) {
    case Kind::Ready:
        return {u"ready", {u"sMex9", u"Ready..."}, {}};
    case Kind::Waiting:
        return {u"waiting", {u"sWaiting", u"Waiting..."}, {}};
    case Kind::Converting:
        return {u"converting", {u"sMex4", u"Converting..."}, {}};
    case Kind::Paused:
        return {u"paused", {u"sPaused", u"Paused"}, {}};
    // From here on the kinds have a summary. isFinal() goes by its presence, so adding or removing
    // one also changes whether a row counts as ended.
    case Kind::Completed:
        return {u"completed", {u"sMex8", u"Completed!"}, {u"sSumCompleted", u"%1 completed"}};
    case Kind::Incomplete:
        return {u"incomplete", {u"sIncomplete", u"Completed, but only %1 of %2 could be read"},
            {u"sSumIncomplete", u"%1 incomplete"}};
    case Kind::Failed:
        return {u"failed", {u"sMex6", u"Error:"}, {u"sSumFailed", u"%1 failed"}};
    case Kind::Stopped:
        return {u"stopped", {u"sMex5", u"Stopped"}, {u"sSumStopped", u"%1 stopped"}};
    case Kind::NotStarted:
        return {u"not-started", {u"sNotStarted", u"Not started"}, {u"sSumNotStarted", u"%1 not started"}};
    case Kind::Interrupted:
        return {u"interrupted", {u"sInterrupted", u"Interrupted"}, {u"sSumInterrupted", u"%1 interrupted"}};
    }
    return {};
}

// A failed row whose reason is not known more precisely says so in one sentence of its own.
constexpr UiText CannotConvertText {u"sMex7", u"Error: Cannot convert this file"};

// failureReasonFromCode() searches these same words, so a code that is changed here no longer
// leads back to its reason when it is read in its old form.
constexpr QStringView reasonCode(FailureReason reason)
{
    switch (reason) {
    case FailureReason::CannotStart:
        return u"cannot-start";
    case FailureReason::NotRegularFile:
        return u"not-regular-file";
    case FailureReason::MissingEncoder:
        return u"missing-encoder";
    case FailureReason::DurationUnknown:
        return u"duration-unknown";
    case FailureReason::DurationMissing:
        return u"duration-missing";
    case FailureReason::NotResponding:
        return u"not-responding";
    case FailureReason::EndedFromOutside:
        return u"ended-from-outside";
    case FailureReason::KnownFailure:
        return u"converter-failure";
    case FailureReason::ConverterSentence:
        return u"converter-error";
    case FailureReason::OutputNotFinished:
        return u"output-not-finished";
    case FailureReason::NothingEncoded:
        return u"nothing-encoded";
    case FailureReason::TooShortForProfile:
        return u"too-short";
    case FailureReason::UnusableOutput:
        return u"unusable-output";
    case FailureReason::OutputLongerThanSource:
        return u"output-longer-than-source";
    case FailureReason::CannotPlaceOutput:
        return u"cannot-place-output";
    case FailureReason::CannotConvert:
        return u"cannot-convert";
    }
    return {};
}

// Whether the switch above names exactly the values below `count`: every one of them with a code of its
// own, none at `count`. A kind or reason added to its enumeration fails here until it is described and
// counted.
constexpr bool sameWords(QStringView a, QStringView b)
{
    // Lengths are compared first, since the loop indexes both views up to the length of the first.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// Works only for enumerators numbered from 0 without gaps. With three described values, a count of
// 2 fails because value 2 still has a code, and a count of 4 fails because value 3 has none.
template<typename Enum, typename Code> constexpr bool describesExactly(int count, Code code)
{
    for (int value = 0; value < count; ++value) {
        if (code(Enum(value)).isEmpty())
            return false;
        // Comparing with the earlier values alone covers each pair once. Two values sharing a code
        // would make the lookup from code to value stop at the first and miss the second.
        for (int other = 0; other < value; ++other) {
            if (sameWords(code(Enum(other)), code(Enum(value))))
                return false;
        }
    }
    return code(Enum(count)).isEmpty();
}

static_assert(
    describesExactly<RowState::Kind>(RowKindCount, [](RowState::Kind kind) { return wordsFor(kind).code; }),
    "RowKindCount must count exactly the kinds wordsFor() describes");
static_assert(describesExactly<FailureReason>(FailureReasonCount, reasonCode),
    "FailureReasonCount must count exactly the reasons reasonCode() names");

// What the detail holds depends on the reason: an encoder, a signal or a whole sentence. The
// result is the reason alone, without the leading "Error:", which failedStatusText() adds.
QString failureText(const Failure &failure)
{
    switch (failure.reason) {
    case FailureReason::CannotStart:
        return text(u"sErrorCannotStart", u"Cannot start FFMPEG");
    case FailureReason::NotRegularFile:
        return text(u"sErrorNotRegularFile", u"Not a regular file");
    case FailureReason::MissingEncoder:
        return missingEncoderFailure(failure.detail);
    // Both reasons read the same to the user; only their codes tell them apart.
    case FailureReason::DurationUnknown:
    case FailureReason::DurationMissing:
        return text(u"sErrorNoDuration", u"The length of this file cannot be read");
    case FailureReason::NotResponding:
        return text(u"sErrorNotResponding", u"The converter stopped responding");
    // The signal is put in without regard to case, so a translation may write %s as well as %S.
    case FailureReason::EndedFromOutside:
        return text(u"sErrorEndedFromOutside", u"FFmpeg was ended from outside by signal %S")
            .replace(QStringLiteral("%S"), failure.detail, Qt::CaseInsensitive);
    // When the words were not recognised as a known failure, they are shown as they came.
    case FailureReason::KnownFailure:
        if (failure.knownFailure)
            return knownFailureText(*failure.knownFailure);
        return failure.detail;
    case FailureReason::CannotPlaceOutput:
        return failure.detail;
    // From precise to plain: a recognised mismatch, then a reading of the sentence, then the
    // sentence itself.
    case FailureReason::ConverterSentence:
        if (failure.mismatch)
            return mismatchText(*failure.mismatch);
        return failure.reading ? sentenceText(*failure.reading) : failure.detail;
    case FailureReason::OutputNotFinished:
        if (failure.reading)
            return sentenceText(*failure.reading);
        // The detail may be empty for this reason, so a general sentence stands in last place.
        if (!failure.detail.isEmpty())
            return failure.detail;
        return text(u"sErrorOutputUnfinished", u"The output file could not be written to its end");
    case FailureReason::NothingEncoded:
        return text(u"sErrorNothingEncoded", u"Nothing in this file could be converted");
    case FailureReason::TooShortForProfile:
        return text(u"sErrorTooShort", u"This file is too short for this profile");
    case FailureReason::UnusableOutput:
        return text(u"sErrorUnusableOutput", u"The converted file came out empty or unreadable");
    case FailureReason::OutputLongerThanSource:
        return text(u"sErrorOutputTooLong", u"The converted file came out longer than its source");
    // Gives an empty text, because rowStatusText() handles this reason before it calls here.
    case FailureReason::CannotConvert:
        break;
    }
    return {};
}

} // namespace

// Only three reasons have their words interpreted; for the others the detail is kept and the
// optional readings stay empty.
Failure::Failure(FailureReason why, const QString &words)
    : reason(why)
    , detail(words)
{
    if (why == FailureReason::KnownFailure)
        knownFailure = converterFailureFromMessage(words);
    if (why == FailureReason::ConverterSentence)
        mismatch = mismatchSentenceIn(words);
    if (why == FailureReason::ConverterSentence || why == FailureReason::OutputNotFinished)
        reading = readConverterSentence(words);
}

// For a caller that has already recognised the mismatch: it is taken over as given instead of
// being searched for in the sentence.
Failure::Failure(MismatchSentence mismatchSaid, const QString &sentence)
    : reason(FailureReason::ConverterSentence)
    , detail(sentence)
    , mismatch(mismatchSaid)
    , reading(readConverterSentence(sentence))
{ }

// Starts from the known failure and derives the detail from it, the reverse of the constructor
// that takes words.
Failure::Failure(ConverterFailure known)
    : reason(FailureReason::KnownFailure)
    , detail(converterFailureMessage(known))
    , knownFailure(known)
{ }

// A value that is no kind has no summary key either and so is not final.
bool RowState::isFinal() const
{
    return !wordsFor(kind).summary.key.isEmpty();
}

QString rowStatusText(const RowState &state)
{
    const KindWords words = wordsFor(state.kind);
    switch (state.kind) {
    // Times of 83.4 and 3723 seconds give "Completed, but only 1:23 of 1:02:03 could be read" in
    // the default wording. The inserted times consist of digits and colons, so the second
    // replacement cannot hit what the first put in.
    case RowState::Kind::Incomplete:
        return inCurrentLanguage(words.status)
            .replace(QStringLiteral("%1"), mediaTimeText(state.readSeconds))
            .replace(QStringLiteral("%2"), mediaTimeText(state.sourceSeconds));
    case RowState::Kind::Failed:
        // This sentence already contains its own "Error:", so it must not pass through
        // failedStatusText(), which would put a second one before it.
        if (state.failure.reason == FailureReason::CannotConvert)
            return inCurrentLanguage(CannotConvertText);
        return failedStatusText(failureText(state.failure));
    default:
        return inCurrentLanguage(words.status);
    }
}

// Joins the status word and the reason with one blank, as in "Error: Not a regular file".
QString failedStatusText(const QString &words)
{
    return inCurrentLanguage(wordsFor(RowState::Kind::Failed).status) + u' ' + words;
}

QString rowStatusCode(const RowState &state)
{
    return wordsFor(state.kind).code.toString();
}

// The comparison is exact, case included; a word that matches no kind gives an empty optional, not
// a default kind.
std::optional<RowState::Kind> rowKindFromCode(QStringView code)
{
    for (const RowState::Kind kind : rowKinds()) {
        if (wordsFor(kind).code == code)
            return kind;
    }
    return std::nullopt;
}

// A count of 3 for failed rows gives "3 failed" in the default wording, and 0 is written out too.
// Kinds that are not final give an empty text.
QString rowCountText(RowState::Kind kind, int count)
{
    const UiText summary = wordsFor(kind).summary;
    if (summary.key.isEmpty())
        return {};
    return inCurrentLanguage(summary).arg(count);
}

std::span<const UiText> rowStateTexts()
{
    // Built once, on the first call, and not changed afterwards, so the returned span stays valid.
    // CannotConvertText is put in by hand because wordsFor() does not contain it.
    static const std::vector<UiText> texts = [] {
        std::vector<UiText> all {CannotConvertText};
        for (const RowState::Kind kind : rowKinds()) {
            all.push_back(wordsFor(kind).status);
            // Kinds that are not final have no summary, and an entry without a key would name no
            // text.
            if (!wordsFor(kind).summary.key.isEmpty())
                all.push_back(wordsFor(kind).summary);
        }
        return all;
    }();
    return texts;
}

QString failureCode(FailureReason reason)
{
    return reasonCode(reason).toString();
}

std::optional<FailureReason> failureReasonFromCode(QStringView code)
{
    // The assertion on FailureReasonCount guarantees that this range covers the described reasons
    // and that each has a code, so an empty word matches none of them.
    for (int reason = 0; reason < FailureReasonCount; ++reason) {
        if (reasonCode(FailureReason(reason)) == code)
            return FailureReason(reason);
    }
    return std::nullopt;
}

} // namespace Quenara
