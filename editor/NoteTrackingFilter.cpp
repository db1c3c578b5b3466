/*
 * Builds the fixed-size Note Cut tool window and registers it in formNoteTrackingFilter, which the
 * destructor clears only while it still points here.
 */
#include "editor/NoteTrackingFilter.h"

TformNoteTrackingFilter* formNoteTrackingFilter = nullptr;

TformNoteTrackingFilter::TformNoteTrackingFilter(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    formNoteTrackingFilter = this;
    setObjectName("formNoteTrackingFilter");
    setWindowTitle("Note Cut");
    setFixedSize(222, 115);
}

TformNoteTrackingFilter::~TformNoteTrackingFilter()
{
    if (formNoteTrackingFilter == this)
        formNoteTrackingFilter = nullptr;
}
