#pragma once

#include "textbindings.h"

// A window whose texts come from the language files: it binds each of its language keys to its widget
// in m_texts as it builds them, and applyTexts() puts the current language on all of them.
class TranslatedWindow
{
public:
    void applyTexts() const { m_texts.apply(); }
    const TextBindings &textBindings() const { return m_texts; }

protected:
    TranslatedWindow() = default;
    ~TranslatedWindow() = default;

    TextBindings m_texts;
};
