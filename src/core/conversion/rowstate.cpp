#include "rowstate.h"

#include "failuretexts.h"
#include "settings/languagetexts.h"

#include <cmath>

namespace Quenara {

namespace {

QString text(QStringView key, QStringView defaultText)
{
    return uiText(key.toString(), defaultText.toString());
}

// "0:23", "1:02:03": media times as a player shows them.
QString mediaTimeText(double seconds)
{
    const qint64 whole = qMax<qint64>(0, qint64(std::floor(seconds)));
    if (whole < 3600)
        return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600)
        .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString failureText(const Failure &failure)
{
    switch (failure.reason) {
    case FailureReason::CannotStart:
        return text(u"sErrorCannotStart", u"Cannot start FFMPEG");
    case FailureReason::NotRegularFile:
        return text(u"sErrorNotRegularFile", u"Not a regular file");
    case FailureReason::MissingEncoder:
        return missingEncoderFailure(failure.detail);
    case FailureReason::DurationUnknown:
    case FailureReason::DurationMissing:
        return text(u"sErrorNoDuration", u"The length of this file cannot be read");
    case FailureReason::NotResponding:
        return text(u"sErrorNotResponding", u"The converter stopped responding");
    case FailureReason::EndedFromOutside:
        return text(u"sErrorEndedFromOutside", u"FFmpeg was ended from outside by signal %S")
            .replace(QStringLiteral("%S"), failure.detail, Qt::CaseInsensitive);
    case FailureReason::KnownFailure:
        if (failure.knownFailure)
            return knownFailureText(*failure.knownFailure);
        return failure.detail;
    case FailureReason::CannotPlaceOutput:
        return failure.detail;
    case FailureReason::ConverterSentence:
        if (failure.mismatch)
            return mismatchText(*failure.mismatch);
        return userFacingFailure(failure.detail);
    case FailureReason::OutputNotFinished:
        if (!failure.detail.isEmpty())
            return userFacingFailure(failure.detail);
        return text(u"sErrorOutputUnfinished", u"The output file could not be written to its end");
    case FailureReason::NothingEncoded:
        return text(u"sErrorNothingEncoded", u"Nothing in this file could be converted");
    case FailureReason::TooShortForProfile:
        return text(u"sErrorTooShort", u"This file is too short for this profile");
    case FailureReason::UnusableOutput:
        return text(u"sErrorUnusableOutput", u"The converted file came out empty or unreadable");
    case FailureReason::OutputLongerThanSource:
        return text(u"sErrorOutputTooLong", u"The converted file came out longer than its source");
    case FailureReason::CannotConvert:
        break;
    }
    return {};
}

} // namespace

Failure::Failure(FailureReason why, const QString &words)
    : reason(why)
    , detail(words)
{
    if (why == FailureReason::KnownFailure)
        knownFailure = converterFailureFromMessage(words);
    else if (why == FailureReason::ConverterSentence)
        mismatch = mismatchSentenceIn(words);
}

Failure::Failure(MismatchSentence mismatchSaid, const QString &sentence)
    : reason(FailureReason::ConverterSentence)
    , detail(sentence)
    , mismatch(mismatchSaid)
{ }

Failure::Failure(ConverterFailure known)
    : reason(FailureReason::KnownFailure)
    , detail(converterFailureMessage(known))
    , knownFailure(known)
{ }

QString rowStatusText(const RowState &state)
{
    switch (state.kind) {
    case RowState::Kind::Ready:
        return text(u"sMex9", u"Ready...");
    case RowState::Kind::Waiting:
        return text(u"sWaiting", u"Waiting...");
    case RowState::Kind::Converting:
        return text(u"sMex4", u"Converting...");
    case RowState::Kind::Paused:
        return text(u"sPaused", u"Paused");
    case RowState::Kind::Completed:
        return text(u"sMex8", u"Completed!");
    case RowState::Kind::Incomplete: {
        QString words = text(u"sIncomplete", u"Completed, but only %1 of %2 could be read");
        return words.replace(QStringLiteral("%1"), mediaTimeText(state.readSeconds))
            .replace(QStringLiteral("%2"), mediaTimeText(state.sourceSeconds));
    }
    case RowState::Kind::Stopped:
        return text(u"sMex5", u"Stopped");
    case RowState::Kind::NotStarted:
        return text(u"sNotStarted", u"Not started");
    case RowState::Kind::Failed:
        if (state.failure.reason == FailureReason::CannotConvert)
            return text(u"sMex7", u"Error: Cannot convert this file");
        return text(u"sMex6", u"Error:") + u' ' + failureText(state.failure);
    case RowState::Kind::Interrupted:
        return text(u"sInterrupted", u"Interrupted");
    }
    return {};
}

QString rowStatusCode(const RowState &state)
{
    switch (state.kind) {
    case RowState::Kind::Ready:
        return QStringLiteral("ready");
    case RowState::Kind::Waiting:
        return QStringLiteral("waiting");
    case RowState::Kind::Converting:
        return QStringLiteral("converting");
    case RowState::Kind::Paused:
        return QStringLiteral("paused");
    case RowState::Kind::Completed:
        return QStringLiteral("completed");
    case RowState::Kind::Incomplete:
        return QStringLiteral("incomplete");
    case RowState::Kind::Stopped:
        return QStringLiteral("stopped");
    case RowState::Kind::NotStarted:
        return QStringLiteral("not-started");
    case RowState::Kind::Failed:
        return QStringLiteral("failed");
    case RowState::Kind::Interrupted:
        return QStringLiteral("interrupted");
    }
    return {};
}

QString failureCode(FailureReason reason)
{
    switch (reason) {
    case FailureReason::CannotStart:
        return QStringLiteral("cannot-start");
    case FailureReason::NotRegularFile:
        return QStringLiteral("not-regular-file");
    case FailureReason::MissingEncoder:
        return QStringLiteral("missing-encoder");
    case FailureReason::DurationUnknown:
        return QStringLiteral("duration-unknown");
    case FailureReason::DurationMissing:
        return QStringLiteral("duration-missing");
    case FailureReason::NotResponding:
        return QStringLiteral("not-responding");
    case FailureReason::EndedFromOutside:
        return QStringLiteral("ended-from-outside");
    case FailureReason::KnownFailure:
        return QStringLiteral("converter-failure");
    case FailureReason::ConverterSentence:
        return QStringLiteral("converter-error");
    case FailureReason::OutputNotFinished:
        return QStringLiteral("output-not-finished");
    case FailureReason::NothingEncoded:
        return QStringLiteral("nothing-encoded");
    case FailureReason::TooShortForProfile:
        return QStringLiteral("too-short");
    case FailureReason::UnusableOutput:
        return QStringLiteral("unusable-output");
    case FailureReason::OutputLongerThanSource:
        return QStringLiteral("output-longer-than-source");
    case FailureReason::CannotPlaceOutput:
        return QStringLiteral("cannot-place-output");
    case FailureReason::CannotConvert:
        return QStringLiteral("cannot-convert");
    }
    return {};
}

} // namespace Quenara
