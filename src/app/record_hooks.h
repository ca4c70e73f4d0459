#pragma once
// What puts the program's work into the record: every prediction run with its settings and each
// re-combination as a new generation, the tickets checked whenever draws come in, and the prize
// amounts of an imported results file.

class QWidget;

namespace nemu {

class Session;
class RecordStore;

void connect_record(Session& session, RecordStore& store, QWidget* parent);

} // namespace nemu
