import { act } from "@testing-library/react";
import { useEffect, useRef } from "react";
import { Route, Routes, useLocation, useNavigate } from "react-router";
import { describe, expect, it } from "vitest";
import { renderWithProviders } from "../test/render";
import { Redirect } from "./Redirect";

function Where({ seen }: { seen: string[] }) {
  const location = useLocation();
  seen.push(location.pathname);
  return null;
}

// Opens a link once, as the frame appears: its effect runs before the redirect's, in the same commit.
function OpensALink({ to }: { to: string }) {
  const navigate = useNavigate();
  const opened = useRef(false);
  useEffect(() => {
    if (opened.current) return;
    opened.current = true;
    navigate(to);
  }, [navigate, to]);
  return null;
}

describe("Redirect", () => {
  it.each([
    ["replaces the entry it was rendered at", null, "/home"],
    ["gives way to a navigation made since its render", "/album/x", "/album/x"],
  ])("%s", async (_case, link, expected) => {
    const seen: string[] = [];
    await act(async () => {
      renderWithProviders(
        <>
          {link !== null && <OpensALink to={link} />}
          <Routes>
            <Route path="/" element={<Redirect to="/home" />} />
            <Route path="*" element={null} />
          </Routes>
          <Where seen={seen} />
        </>,
        { route: "/" },
      );
    });
    expect(seen.at(-1)).toBe(expected);
  });
});
