/* A parse that can start again from the middle of the text it was made
 * from, and stop as soon as what remains is what the last parse already
 * built: the parser library's own parse loop, with its state saved at the
 * start of lines and compared there.
 *
 * The tree is always the tree a parse from nothing gives (node for node,
 * kind, range and flags; only the nesting of the hidden repetition nodes,
 * which no node function shows, may differ). Why that holds is written in
 * resumable_parse.c. */
#ifndef QUORLEX_RESUMABLE_PARSE_H_
#define QUORLEX_RESUMABLE_PARSE_H_

#include <stddef.h>
#include <stdint.h>
#include <tree_sitter/api.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The saved states of one parse and the tree it built; immutable once made,
 * so a tree's parse record may be read from any thread. */
typedef struct QuorlexParseRecord QuorlexParseRecord;

/* What one parse did, for tests and benchmarks. */
typedef struct {
  uint32_t started_at; /* byte the parse started from (0: from nothing) */
  uint32_t stopped_at; /* byte where it met the last parse again (the length: it parsed to the end) */
} QuorlexParseStats;

/* Parses `text`. With `edit_of` (the record of an earlier text) and the
 * edit that made `text` of it ([start, old_end) of the old text became
 * [start, new_end) of this one), the parse starts from the last saved state
 * the edit cannot have touched and stops where it meets the old parse again.
 * `*record` receives this parse's record (null on failure); with `record`
 * null no state is saved (and `edit_of` is not read). `stats` may be null.
 * The module node's repetition nodes are taken out (each statement is a
 * direct child). Null when the parser gives no tree. */
TSTree* quorlex_parse(TSParser* parser, const char* text, uint32_t length, const QuorlexParseRecord* edit_of,
                      uint32_t start, uint32_t old_end, uint32_t new_end, QuorlexParseRecord** record,
                      QuorlexParseStats* stats);

void quorlex_parse_record_delete(QuorlexParseRecord* record);

/* Bytes the record itself holds (its tree is counted with the tree). */
size_t quorlex_parse_record_bytes(const QuorlexParseRecord* record);

#ifdef __cplusplus
}
#endif

#endif /* QUORLEX_RESUMABLE_PARSE_H_ */
