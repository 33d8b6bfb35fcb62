import { describe, expect, it } from "vitest";
import { useQuery } from "@tanstack/react-query";
import { useLocation } from "react-router";
import { screen } from "@testing-library/react";
import { renderHookWithProviders, renderWithProviders } from "./render";

function Probe() {
  const location = useLocation();
  const { data, isError } = useQuery({
    queryKey: ["probe"],
    queryFn: async (): Promise<string> => {
      throw new Error("down");
    },
  });
  return <p>{`${location.pathname} ${isError ? "failed" : (data ?? "loading")}`}</p>;
}

describe("renderWithProviders", () => {
  it("gives the tree a router at the route and a cache that does not retry", async () => {
    renderWithProviders(<Probe />, { route: "/library" });
    expect(await screen.findByText("/library failed")).toBeInTheDocument();
  });

  it("gives each test a fresh cache", () => {
    const first = renderHookWithProviders(() => 1).queryClient;
    const second = renderHookWithProviders(() => 1).queryClient;
    expect(first).not.toBe(second);
  });
});
