#pragma once
// What puts the program's predictions into the record: every prediction run with its settings
// and each re-combination as a new generation. (The record keeps the draws' results itself.)

namespace nemu {

class Session;
class RecordStore;

void connect_record(Session& session, RecordStore& store);

} // namespace nemu
