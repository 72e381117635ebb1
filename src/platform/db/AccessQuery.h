// The SQL text of a query saved in an Access file, made from the parts the file keeps of it
// in its catalogue table MSysQueries: one row per part, by the part's number (Attribute),
// with an expression, a flag and two names.
#pragma once

#include <string>
#include <vector>

namespace accessquery {

// `rows`: the query's rows of MSysQueries, each as Attribute, Expression, Flag, Name1, Name2,
// in the order the file keeps them. The text of a query that reads rows (a select, a
// crosstab, a union); empty for another kind (an action query), whose text is not made here.
std::string Text(const std::vector<std::vector<std::string>>& rows);

}  // namespace accessquery
