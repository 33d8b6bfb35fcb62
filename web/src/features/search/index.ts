// Search: the title-bar box and the search page, over one cached request.

export { SearchBox } from "./SearchBox";
export { getCachedSearch, normaliseQuery, SearchRequestError, searchWithCache } from "./cache";
export { buildSuggestions, describeResult } from "./suggestions";
export { useSearchHistory } from "./history";
export { useSearch } from "./useSearch";
