# Statistics records and the report workbook of the analysis.
trakvis_sources(trakvis_logic
  AnalysisError.h DaysToHours.h DaysToHours.cpp
  StatisticData.h StatisticData.cpp
  ReportWorkbook.h ReportWorkbook.cpp
  AnalysisReport.h AnalysisReport.cpp
  AnalysisSelection.h AnalysisSelection.cpp)
