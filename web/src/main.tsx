import "@fontsource-variable/inter";
import "./index.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { QueryClientProvider } from "@tanstack/react-query";
import { queryClient } from "./query/client";
import { App } from "./App";

// Test builds expose the data layer to end-to-end tests; release builds drop this branch entirely.
if (import.meta.env.VITE_QUORVANE_TEST_HOOKS === "1") {
  void import("./test/hooks");
}

const container = document.getElementById("root");
if (container) {
  createRoot(container).render(
    <StrictMode>
      <QueryClientProvider client={queryClient}>
        <App />
      </QueryClientProvider>
    </StrictMode>,
  );
}
