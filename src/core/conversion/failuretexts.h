#pragma once

#include <QString>

namespace Quenara {

// FFmpeg's own error sentences are written for its developers ("Output file #0 does not contain any
// stream"). The common ones (and the known failure patterns, errorclassification.h) are put in words a
// user can act on, in the current language; any other sentence is shown as FFmpeg wrote it.
QString userFacingFailure(const QString &converterSentence);

// The failure of a conversion whose converter lacks an encoder the profile needs.
QString missingEncoderFailure(const QString &encoder);

} // namespace Quenara
