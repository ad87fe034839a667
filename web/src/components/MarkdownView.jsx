import { useMemo } from 'react';
import { renderMarkdown } from '../markdown.js';

export default function MarkdownView({ text, className }) {
  const html = useMemo(() => renderMarkdown(text), [text]);
  return <div className={className ? `md ${className}` : 'md'} dangerouslySetInnerHTML={{ __html: html }} />;
}
