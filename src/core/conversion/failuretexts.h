#pragma once

#include "errorclassification.h"

#include <QString>

namespace Quenara {

// FFmpeg's own error sentences are written for its developers ("Output file #0 does not contain any
// stream"). The common ones (see readConverterSentence()) are put in words a user can act on, in the current
// language; any other sentence is shown as FFmpeg wrote it.
QString sentenceText(const SentenceReading &reading);

// One of the converter's known failures in words a user can act on, in the current language; those
// without plainer words are shown as their message.
QString knownFailureText(ConverterFailure failure);

// A source that does not fit the profile's argument line, as FFmpeg's specific sentence reports it.
QString mismatchText(MismatchSentence mismatch);

// The failure of a conversion whose converter lacks an encoder the profile needs.
QString missingEncoderFailure(const QString &encoder);

} // namespace Quenara
