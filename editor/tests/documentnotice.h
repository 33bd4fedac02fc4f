#pragma once

// Answers for the document commands' dialogs: the file each dialog returns,
// and what it was shown.

#include "editfixture.h"

#include <QStringList>

class FileAnswers : public Answers
{
public:
    QString openAnswer, saveAnswer;
    QStringList openStarts, saveProposals, openFilters;
    QString openFileName(const QString &, const QString &filter, const QString &startPath) override
    {
        openStarts << startPath;
        openFilters << filter;
        return openAnswer;
    }
    QString saveFileName(const QString &, const QString &, const QString &proposedName) override
    {
        saveProposals << proposedName;
        return saveAnswer;
    }
};
