#pragma once
// People counting: the paged statistics of a device channel (start, page,
// stop; the page reply read by parseBody), the due and current numbers of a
// channel, and the counting records of a time range asked for (the reply read
// by parseBody) and reported.
//
// Fields are public; a message is used by one thread at a time.
#include <cstdint>
#include <cstring>
#include <list>
#include <string>

#include "platform/protocol/site/SiteForms.h"

namespace cfl {

#define CFL_START_PERSON_COUNT_FIELDS(F, B, C)        \
  F(C, CFLText<64>, id, {}, "id", 0)                  \
  F(C, uint32_t, channelno, 0, "channelno", 0)        \
  F(C, uint32_t, startTime, 0, "startTime", 0)        \
  F(C, uint32_t, endtime, 0, "endtime", 0)            \
  F(C, uint32_t, granularity, 0, "granularity", 0)
#define CFL_START_PERSON_COUNT_REPLY_FIELDS(F, B, C)             \
  F(C, uint32_t, count, 0, "count", CFL_REQUIRED)                \
  F(C, uint32_t, querySession, 0, "querySession", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUStartQueryPersonCountRequest, CFLTableRequest, CFL_START_PERSON_COUNT_FIELDS)
CFL_TABLE_CLASS(CFLCUStartQueryPersonCountResponse, CFLTableResponse, CFL_START_PERSON_COUNT_REPLY_FIELDS)

#define CFL_PERSON_COUNT_PAGE_FIELDS(F, B, C)           \
  F(C, CFLText<64>, id, {}, "id", 0)                    \
  F(C, uint32_t, querySession, 0, "querySession", 0)    \
  F(C, uint32_t, beginNum, 0, "beginNum", 0)            \
  F(C, uint32_t, count, 0, "count", 0)
CFL_TABLE_CLASS(CFLCUQueryPersonCountRequest, CFLTableRequest, CFL_PERSON_COUNT_PAGE_FIELDS)

struct PersonCountRecord {
  int32_t channel = 0;
  char ruleName[64] = {};
  uint32_t startTime = 0;
  uint32_t endTime = 0;
  int32_t enteredSubTotal = 0;
  int32_t exitedSubtotal = 0;
  int32_t avgInside = 0;
  int32_t maxInside = 0;
};

class CFLCUQueryPersonCountResponse : public CFLTableResponse {
 public:
  CFLCUQueryPersonCountResponse();
  // Fills the list from the "PersonInfo" page (every "Person" child once
  // "count" is 1 or more): 0; -1 for a null text or a length below 1; -2 for
  // a page that is not the expected document ("decode failed, err=<reason>."
  // to the decode error hook; records read before the fault stay). The text
  // is read up to its NUL or `length` bytes, whichever comes first.
  int32_t parseBody(const char* text, int32_t length);

  std::list<PersonCountRecord> records;
};

#define CFL_STOP_PERSON_COUNT_FIELDS(F, B, C)          \
  F(C, CFLText<64>, id, {}, "id", 0)                   \
  F(C, uint32_t, querySession, 0, "querySession", 0)
CFL_TABLE_CLASS(CFLCUStopQueryPersonCountRequest, CFLTableRequest, CFL_STOP_PERSON_COUNT_FIELDS)
CFL_TABLE_CLASS(CFLCUStopQueryPersonCountResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_QUERY_PERSONS_FIELDS(F, B, C)           \
  F(C, uint32_t, channelno, 0, "channelno", 0)      \
  F(C, CFLText<64>, devid, {}, "devid", 0)
#define CFL_QUERY_PERSONS_REPLY_FIELDS(F, B, C)                 \
  F(C, CFLText<64>, devid, {}, "devid", CFL_REQUIRED)           \
  F(C, uint32_t, channelno, 0, "channelno", CFL_REQUIRED)       \
  F(C, uint32_t, duenum, 0, "duenum", CFL_REQUIRED)             \
  F(C, uint32_t, currentnum, 0, "currentnum", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUQueryPersonsRequest, CFLTableRequest, CFL_QUERY_PERSONS_FIELDS)
CFL_TABLE_CLASS(CFLCUQueryPersonsResponse, CFLTableResponse, CFL_QUERY_PERSONS_REPLY_FIELDS)

#define CFL_GET_PEOPLE_COUNT_FIELDS(F, B, C)            \
  F(C, std::string, _begin_time, {}, "_begin_time", 0)  \
  F(C, std::string, _end_time, {}, "_end_time", 0)
CFL_TABLE_CLASS(CFLCUGetPeopleCountRequest, CFLTableRequest, CFL_GET_PEOPLE_COUNT_FIELDS)

struct PeopleCountRecord {
  std::string beginTime;
  std::string endTime;
  int32_t count_in_ship = 0;
  int32_t count_out_ship = 0;
  std::string memo;
  std::string department_code;
};

class CFLCUGetPeopleCountResponse : public CFLTableResponse {
 public:
  CFLCUGetPeopleCountResponse();
  // Replaces the list with one record per "Data" element of "root" (elements
  // of other names are no records): 0; -1 (empty list) for text that is not
  // XML.
  int32_t parseBody(const char* text, size_t length);
  int32_t parseBody(const char* text) { return parseBody(text, text ? std::strlen(text) : 0); }

  std::list<PeopleCountRecord> records;
};

#define CFL_REPORT_PEOPLE_COUNT_FIELDS(F, B, C)                   \
  F(C, std::string, _begin_time, {}, "_begin_time", 0)            \
  F(C, int32_t, _count_in_ship, 0, "_count_in_ship", 0)           \
  F(C, int32_t, _count_out_ship, 0, "_count_out_ship", 0)         \
  F(C, std::string, _end_time, {}, "_end_time", 0)                \
  F(C, std::string, _memo, {}, "_memo", 0)                        \
  F(C, std::string, _department_code, {}, "_department_code", 0)
CFL_TABLE_CLASS(CFLCUReportPeopleCountRequest, CFLTableRequest, CFL_REPORT_PEOPLE_COUNT_FIELDS)
CFL_TABLE_CLASS(CFLCUReportPeopleCountResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
